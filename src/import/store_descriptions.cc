#include "import/store_descriptions.h"

#include <string>
#include <vector>

#include "config/text_reader.h"
#include "import/ahead_of_time.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/reflow.h"

namespace tarvick {
namespace {

constexpr std::size_t kLinesPerBatch = 4096;

// Every line of one area's listing as a name and its reflowed description,
// or the start of an area.
struct DescribedBatch {
  struct Line {
    std::uint32_t nameOffset = 0;         // into text, NUL-terminated
    std::uint32_t descriptionOffset = 0;  // into text, NUL-terminated
  };
  std::size_t area = 0;
  bool startsArea = false;
  bool listingOpened = false;
  std::string text;
  std::vector<Line> lines;
};

// Reads the listings again and reflows every description, one batch at a
// time (see AheadOfTime). Every line is kept, since every line is searched.
class DescribedLines {
 public:
  DescribedLines(const Settings& settings, const AreaList& areas)
      : settings_(settings), areas_(areas), reader_(kListingLineCapacity) {}

  bool produce(DescribedBatch& batch) {
    if (!inArea_) {
      if (next_ == areas_.size()) return false;
      batch.area = next_;
      batch.startsArea = true;
      batch.listingOpened = openListing(areas_[next_], reader_);
      if (!batch.listingOpened) {
        ++next_;
        return true;
      }
      inArea_ = true;
    }
    batch.area = next_;
    while (batch.lines.size() < kLinesPerBatch) {
      if (!reader_.readLine(line_)) {
        reader_.close();
        inArea_ = false;
        ++next_;
        break;
      }
      DescribedBatch::Line line;
      line.nameOffset = static_cast<std::uint32_t>(batch.text.size());
      batch.text.append(listingFileName(line_, settings_));
      batch.text.push_back('\0');
      line.descriptionOffset = static_cast<std::uint32_t>(batch.text.size());
      batch.text.append(reflowDescription(listingDescription(line_, settings_)));
      batch.text.push_back('\0');
      batch.lines.push_back(line);
    }
    return true;
  }

 private:
  const Settings& settings_;
  const AreaList& areas_;
  TextReader reader_;
  std::string line_;
  std::size_t next_ = 0;
  bool inArea_ = false;
};

}  // namespace

bool storeDescriptions(const Settings& settings, const AreaList& areas, FSYSHANDLE handle, std::FILE* out,
                       BeforeCommit beforeCommit) {
  std::fputs("\nget Filedescriptions ... ", out);
  // The listings are read again rather than kept from the registration
  // pass: the board's importer stored every record first and the
  // descriptions after, in this order of calls and messages, and a pass of
  // its own holds a batch of lines at a time instead of a whole board's
  // text. The batches are read and reflowed ahead, on another thread; the
  // filebase calls stay here, in order.
  DescribedLines lines(settings, areas);
  AheadOfTime<DescribedBatch, DescribedLines> ahead(lines);
  DescribedBatch batch;
  while (ahead.next(batch)) {
    const auto areaNumber = static_cast<std::int32_t>(batch.area + 1);
    if (batch.startsArea && !batch.listingOpened) {
      std::fprintf(out, "\nc`ant open files.bbs  in area %s", areas[batch.area].name.c_str());
      continue;
    }
    for (const DescribedBatch::Line& line : batch.lines) {
      if (FSYSFINDEXACT(handle, batch.text.c_str() + line.nameOffset, areaNumber) != 0) continue;
      // Results ignored on purpose, as everywhere in the import: a failure
      // to store stays with the filebase and fails the FSYSCLOSE below.
      FSYSSETFILEDESCRIPTION(handle, batch.text.c_str() + line.descriptionOffset);
      FSYSSETFILERECORD(handle);
    }
  }
  std::fflush(out);
  if (beforeCommit) beforeCommit();
  return FSYSCLOSE(handle) == 0;
}

}  // namespace tarvick
