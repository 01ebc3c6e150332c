/*
 * Turns a comma-separated list into an ordered choice of sources, then tries them in turn for one
 * file until one gives a text that still has something in it after the reflow. The vector from
 * parseDescriptionSources is what findDescription walks, and an empty one there means that no
 * description is wanted, not an error. The caller's DescriptIon has to be read beforehand, while
 * the archive is read only when the loop comes to kDiz. Nothing is kept between calls.
 */
#include "archives/add_description.h"

#include <algorithm>

#include "archives/archive_worker.h"
#include "archives/descript_ion.h"
#include "archives/diz_reader.h"
#include "board/listing_fields.h"
#include "board/reflow.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {

std::optional<std::vector<DescriptionSource>> parseDescriptionSources(std::string_view list, std::string& why) {
  std::vector<DescriptionSource> sources;
  bool none = false;
  std::size_t count = 0;
  // The bound is <= so that an empty last word is seen too: "diz," has size 4, start becomes 4,
  // and the empty word is refused as unknown. An empty list is refused the same way.
  for (std::size_t start = 0; start <= list.size();) {
    std::size_t end = std::min(list.find(',', start), list.size());
    std::string_view word = list.substr(start, end - start);
    start = end + 1;
    ++count;
    std::optional<DescriptionSource> source;
    if (word == "diz") {
      source = DescriptionSource::kDiz;
    } else if (word == "descript-ion") {
      source = DescriptionSource::kDescriptIon;
    } else if (word == "none") {
      none = true;
      continue;
    } else {
      why = "unknown description source '" + std::string(word) + "': give diz, descript-ion or none";
      return std::nullopt;
    }
    if (std::find(sources.begin(), sources.end(), *source) != sources.end()) {
      why = "the description source '" + std::string(word) + "' is named twice";
      return std::nullopt;
    }
    sources.push_back(*source);
  }
  // Checked after the loop because none may stand before or after the other word. "none,none"
  // fails here too, since count is 2 though sources is empty.
  if (none && count > 1) {
    why = "none means no description at all: it goes alone";
    return std::nullopt;
  }
  return sources;
}

std::string importedDescription(std::string_view text) {
  // The cut comes before the reflow, so the limit applies to the raw field as a listing would
  // carry it, not to the reflowed text.
  std::string field(text.substr(0, kMaxDescriptionFieldLength));
  std::replace(field.begin(), field.end(), '\n', ' ');
  return reflowDescription(field);
}

FoundDescription findDescription(const std::vector<DescriptionSource>& sources, const std::string& path,
                                 const std::string& name, const DescriptIon& descriptIon, const CodePage& page,
                                 BoundedArchiveReader& archives) {
  FoundDescription found;
  std::string reasons;
  auto notFound = [&](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
  for (DescriptionSource source : sources) {
    std::string text, from;
    if (source == DescriptionSource::kDiz) {
      DizResult diz = archives.read(path);
      if (diz.outcome != DizResult::Outcome::kTaken) {
        notFound(skipReason(diz));
        continue;
      }
      text = diz.text;
      from = diz.entryName;
    } else {
      const std::string* line = descriptIon.find(name);
      if (!line || line->empty()) {
        // The order matters: without a path no file was found, so a missing line says nothing
        // about this name.
        notFound(descriptIon.path().empty() ? "no DESCRIPT.ION" : line ? "empty in DESCRIPT.ION" : "not in DESCRIPT.ION");
        continue;
      }
      text = descriptIon.inCodePage(*line, page);
      from = "DESCRIPT.ION";
    }
    found.text = importedDescription(text);
    // A text can be there and still reflow to nothing; it must not win over a later source that
    // has words.
    if (found.text.empty()) {
      notFound(from + " holds no words");
      continue;
    }
    found.source = source;
    found.said = "description from " + from;
    return found;
  }
  found.said = sources.empty() ? "no description (none asked for)" : "no description: " + reasons;
  return found;
}

}  // namespace tarvick::fsys_tool
