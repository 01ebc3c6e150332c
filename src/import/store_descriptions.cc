#include "import/store_descriptions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "config/text_reader.h"
#include "import/ahead_of_time.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/reflow.h"

namespace tarvick {
namespace {

// Lines a batch holds at most (see the registration pass's batches).
constexpr std::size_t kLinesPerBatch = 16384;
constexpr std::size_t kFirstBatchLines = 1024;
// And text a batch holds at most: listings of long descriptions fill a
// batch with fewer lines, so that two batches stay within a few MiB.
constexpr std::size_t kTextPerBatch = std::size_t{2} << 20;

// Every line of the listings as a name and its reflowed description, with
// the areas they belong to; a batch holds lines of one area or of several.
struct DescribedBatch {
  struct Line {
    std::uint32_t nameOffset = 0;         // into text, NUL-terminated
    std::uint32_t descriptionOffset = 0;  // into text, NUL-terminated
  };
  // The lines of one area, up to endLine from where the segment before ended.
  struct Segment {
    std::size_t area = 0;
    bool listingOpened = true;
    std::size_t endLine = 0;
  };
  std::vector<Segment> segments;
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
    // The first batches are small, so that the filebase calls start soon;
    // later ones are large, so that the hand-overs are few.
    limit_ = std::min(limit_ * 2, kLinesPerBatch);
    while (batch.lines.size() < limit_ && batch.text.size() < kTextPerBatch) {
      if (!inArea_) {
        if (next_ == areas_.size()) break;
        bool opened = openListing(areas_[next_], reader_);
        batch.segments.push_back({next_, opened, batch.lines.size()});
        if (!opened) {
          ++next_;
          continue;
        }
        inArea_ = true;
      } else if (batch.segments.empty()) {
        batch.segments.push_back({next_, true, 0});
      }
      readLines(batch);
      batch.segments.back().endLine = batch.lines.size();
    }
    return !batch.segments.empty();
  }

 private:
  void readLines(DescribedBatch& batch) {
    while (batch.lines.size() < limit_ && batch.text.size() < kTextPerBatch) {
      if (!reader_.readLine(line_)) {
        reader_.close();
        inArea_ = false;
        ++next_;
        return;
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
  }

  const Settings& settings_;
  const AreaList& areas_;
  TextReader reader_;
  std::string line_;
  std::size_t next_ = 0;
  bool inArea_ = false;
  std::size_t limit_ = kFirstBatchLines / 2;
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
    std::size_t begin = 0;
    for (const DescribedBatch::Segment& segment : batch.segments) {
      const auto areaNumber = static_cast<std::int32_t>(segment.area + 1);
      if (!segment.listingOpened)
        std::fprintf(out, "\nc`ant open files.bbs  in area %s", areas[segment.area].name.c_str());
      for (std::size_t i = begin; i < segment.endLine; ++i) {
        const DescribedBatch::Line& line = batch.lines[i];
        if (FSYSFINDEXACT(handle, batch.text.c_str() + line.nameOffset, areaNumber) != 0) continue;
        // Results ignored on purpose, as everywhere in the import: a failure
        // to store stays with the filebase and fails the FSYSCLOSE below.
        FSYSSETFILEDESCRIPTION(handle, batch.text.c_str() + line.descriptionOffset);
        FSYSSETFILERECORD(handle);
      }
      begin = segment.endLine;
    }
  }
  std::fflush(out);
  if (beforeCommit) beforeCommit();
  return FSYSCLOSE(handle) == 0;
}

}  // namespace tarvick
