#include "commands/duplicate_merge.h"

#include <iterator>
#include <string>

#include "board/reflow.h"

namespace tarvick::fsys_tool {
bool reflowOf(std::string_view newer, std::string_view older) {
  if (newer == older) return false;
  std::string oneLine(older);
  for (char& c : oneLine)
    if (c == '\r' || c == '\n') c = ' ';
  return !newer.empty() && reflowDescription(oneLine) == newer;
}

MergePlan planMerge(const std::vector<fsys::FileRecord>& records) {
  MergePlan plan;
  if (records.empty()) return plan;
  const fsys::FileRecord& kept = records.front();
  const fsys::FileRecord& newest = records.back();
  plan.kept = *kept.id;
  for (std::size_t i = 1; i < records.size(); ++i) plan.removed.push_back(*records[i].id);

  plan.fileFrom = *newest.id;
  plan.values.size = newest.size;
  plan.values.dateWord = newest.dateWord;
  plan.values.timeWord = newest.timeWord;
  plan.values.downloadable = newest.downloadable;
  plan.values.listed = newest.listed;
  for (const fsys::FileRecord& r : records) plan.spellings = plan.spellings || r.name != newest.name;
  if (newest.name != kept.name) plan.values.name = newest.name;

  plan.downloadsFrom = plan.kept;
  for (const fsys::FileRecord& r : records)
    if (r.downloads && (!plan.values.downloads || *r.downloads > *plan.values.downloads)) {
      plan.values.downloads = r.downloads;
      plan.downloadsFrom = *r.id;
    }

  auto described = [](const fsys::FileRecord& r) { return r.description && !r.description->empty(); };
  auto chosen = records.rend();
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    if (described(*r)) {
      chosen = r;
      break;
    }
  if (chosen == records.rend()) return plan;
  plan.descriptionFrom = *chosen->id;
  // The import lays every listing line out in lines of its own, so an
  // older text that it would turn into the newest came from elsewhere
  // (fsys diz, the sysop) and lost only its lines on the way through the
  // listing: they are the ones to keep. The newest such text, as the one
  // least out of date.
  for (auto r = std::next(chosen); r != records.rend(); ++r)
    if (described(*r) && reflowOf(*chosen->description, *r->description)) {
      plan.reflowedIn = *chosen->id;
      plan.descriptionFrom = *r->id;
      chosen = r;
      break;
    }
  if (chosen->description != kept.description) plan.values.description = chosen->description;
  return plan;
}

}  // namespace tarvick::fsys_tool
