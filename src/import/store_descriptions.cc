#include "import/store_descriptions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/continuation_lines.h"
#include "board/listing.h"
#include "board/listing_fields.h"
#include "board/parallel_slices.h"
#include "board/reflow.h"
#include "board/text_reader.h"
#include "import/ahead_of_time.h"

namespace tarvick {
namespace {

// Lines a batch holds at most (see the registration pass's batches).
constexpr std::size_t kLinesPerBatch = 16384;
constexpr std::size_t kFirstBatchLines = 1024;
// And text a batch holds at most: listings of long descriptions fill a
// batch with fewer lines, so that two batches stay within a few MiB.
constexpr std::size_t kTextPerBatch = std::size_t{2} << 20;
// The reflow of a batch's descriptions is most of the reading thread's
// work, and as much as the main thread's work on the batch: it is shared
// by a few threads once a batch is large enough to be worth them.
constexpr unsigned kMaxReflowThreads = 4;
constexpr std::size_t kLinesPerReflowThread = 2048;

// The lines of the listings, each with what the description pass takes
// from it, with the areas they belong to; a batch holds lines of one area
// or of several, and an area's lines may go on in the next batch.
struct DescribedBatch {
  struct Piece {
    std::uint32_t offset = 0;  // into text, NUL-terminated
    std::uint32_t length = 0;
  };
  struct Line {
    Piece line;         // as read: whether it continues a description
    Piece name;
    Piece field;        // the description field, as the line has it
    Piece description;  // the field reflowed; only without continuation lines
  };
  // The lines of one area, up to endLine from where the segment before
  // ended; endsArea when the area's listing ends with them.
  struct Segment {
    std::size_t area = 0;
    bool listingOpened = true;
    bool endsArea = false;
    std::size_t endLine = 0;
  };
  std::string_view view(Piece piece) const { return {text.data() + piece.offset, piece.length}; }
  const char* c_str(Piece piece) const { return text.c_str() + piece.offset; }
  Piece add(std::string_view part) {
    Piece piece{static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(part.size())};
    text.append(part);
    text.push_back('\0');
    return piece;
  }

  // Empties the batch for the next one, keeping its memory.
  void clear() {
    segments.clear();
    text.clear();
    lines.clear();
  }

  std::vector<Segment> segments;
  std::string text;
  std::vector<Line> lines;
};

// Reads the listings again, one batch at a time (see AheadOfTime), and
// cuts every line into its fields. Without continuation lines (FDESCCONT)
// a description is its own line's field alone, so it is reflowed here as
// well; with them, only the main thread knows which lines continue which
// description, since that depends on the searches.
class DescribedLines {
 public:
  DescribedLines(const Settings& settings, const AreaList& areas, const AreaLayouts* layouts)
      : settings_(settings), areas_(areas), layouts_(layouts), reader_(kListingLineCapacity),
        reflowHere_(anyWithoutContinuationColumn(settings, layouts)) {}

  bool produce(DescribedBatch& batch) {
    // The first batches are small, so that the filebase calls start soon;
    // later ones are large, so that the hand-overs are few.
    limit_ = std::min(limit_ * 2, kLinesPerBatch);
    while (batch.lines.size() < limit_ && batch.text.size() < kTextPerBatch) {
      if (!inArea_) {
        if (next_ == areas_.size()) break;
        bool opened = openListing(areas_[next_], reader_);
        batch.segments.push_back({next_, opened, !opened, batch.lines.size()});
        if (!opened) {
          ++next_;
          continue;
        }
        inArea_ = true;
      } else if (batch.segments.empty()) {
        batch.segments.push_back({next_, true, false, 0});
      }
      readLines(batch);
      batch.segments.back().endLine = batch.lines.size();
    }
    if (reflowHere_) reflowAll(batch);
    return !batch.segments.empty();
  }

 private:
  // Every line's description, reflowed from its field.
  void reflowAll(DescribedBatch& batch) {
    const std::size_t count = batch.lines.size();
    const std::size_t slices = sliceCount(count, kMaxReflowThreads, kLinesPerReflowThread);
    // Each slice into a text of its own (the batch's text holds the fields
    // being read), the pieces counted from its start; joined after. The
    // texts keep their memory from batch to batch.
    std::vector<std::string>& texts = reflowed_;
    if (texts.size() < slices) texts.resize(slices);
    std::vector<std::pair<std::size_t, std::size_t>> lines(slices);  // of each slice
    inSlices(count, slices, [&](std::size_t slice, std::size_t begin, std::size_t end) {
      lines[slice] = {begin, end};
      std::string& text = texts[slice];
      text.clear();
      for (std::size_t i = begin; i < end; ++i) {
        DescribedBatch::Line& line = batch.lines[i];
        std::string description = reflowDescription(batch.view(line.field));
        line.description = {static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(description.size())};
        text.append(description);
        text.push_back('\0');
      }
    });
    for (std::size_t slice = 0; slice < slices; ++slice) {
      const auto base = static_cast<std::uint32_t>(batch.text.size());
      for (std::size_t i = lines[slice].first; i < lines[slice].second; ++i) batch.lines[i].description.offset += base;
      batch.text.append(texts[slice]);
    }
  }

  void readLines(DescribedBatch& batch) {
    const Settings& layout = layoutOf(settings_, layouts_, next_);
    while (batch.lines.size() < limit_ && batch.text.size() < kTextPerBatch) {
      if (!reader_.readLine(line_)) {
        reader_.close();
        inArea_ = false;
        batch.segments.back().endsArea = true;
        ++next_;
        return;
      }
      DescribedBatch::Line line;
      line.line = batch.add(line_);
      line.name = batch.add(listingFileName(line_, layout));
      std::string_view field = listingDescription(line_, layout);
      line.field = batch.add(field);
      batch.lines.push_back(line);
    }
  }

  const Settings& settings_;
  const AreaList& areas_;
  const AreaLayouts* layouts_;  // null or empty: every area in settings_'s columns
  TextReader reader_;
  const bool reflowHere_;
  std::vector<std::string> reflowed_;  // see reflowAll()
  std::string line_;
  std::size_t next_ = 0;
  bool inArea_ = false;
  std::size_t limit_ = kFirstBatchLines / 2;
};

// One listing's descriptions, line by line, as the batches bring them. The
// description of the file found last is stored once the next line shows
// that it does not continue it. Without FDESCCONT no line continues one,
// so each description is stored right after its search, before the next
// line is looked up: the filebase gets the calls in the order it always
// got them.
class ListingDescriber {
 public:
  ListingDescriber(FSYSHANDLE handle, const RepeatedNames* repeated)
      : handle_(handle), repeated_(repeated != nullptr && !repeated->empty() ? repeated : nullptr) {}

  // `column`: the listing's FDESCCONT.
  void startListing(std::int32_t areaNumber, std::int32_t column) {
    areaNumber_ = areaNumber;
    column_ = column;
    runs_ = ContinuationRuns(column_);
    lookups_.clear();
  }

  void line(const DescribedBatch& batch, const DescribedBatch::Line& line) {
    if (std::optional<std::string_view> text = runs_.continues(batch.view(line.line))) {
      appendContinuation(*field_, *text);
      return;
    }
    store();
    bool found = find(batch.c_str(line.name), batch.view(line.name));
    runs_.lookedUp(found);
    if (!found) return;
    if (column_ <= 0) {
      // No line continues it: stored now, reflowed on the other thread,
      // the same calls in the same order as at the next line.
      FSYSSETFILEDESCRIPTION(handle_, batch.c_str(line.description));
      FSYSSETFILERECORD(handle_);
      return;
    }
    field_.emplace(batch.view(line.field));
  }

  // Makes the record of the line's name the current one: the newest one,
  // as the board's importer found it, or for a name this listing
  // registered more than once (with FDESCCONT) the one its line made, the
  // nth of them for the nth line.
  bool find(const char* name, std::string_view view) {
    if (repeated_ != nullptr && repeated_->contains(static_cast<std::size_t>(areaNumber_ - 1), view)) {
      const std::int32_t nth = ++lookups_[std::string(view)];
      if (FSYSFINDADDED(handle_, name, areaNumber_, nth) == 0) return true;
    }
    return FSYSFINDEXACT(handle_, name, areaNumber_) == 0;
  }

  // Stores the description still open, at a listing's end.
  void store() {
    if (!field_) return;
    // Results ignored on purpose, as everywhere in the import: a failure
    // to store stays with the filebase and fails the FSYSCLOSE below.
    std::string description = reflowDescription(*field_);
    FSYSSETFILEDESCRIPTION(handle_, description.c_str());
    FSYSSETFILERECORD(handle_);
    field_.reset();
  }

 private:
  FSYSHANDLE handle_;
  std::int32_t column_ = 0;
  ContinuationRuns runs_{0};
  std::int32_t areaNumber_ = 0;
  std::optional<std::string> field_;  // the description still open, with FDESCCONT
  const RepeatedNames* repeated_;  // null when no name was registered twice
  std::map<std::string, std::int32_t, std::less<>> lookups_;  // of the repeated names, in this listing
};

}  // namespace

bool storeDescriptions(const Settings& settings, const AreaList& areas, FSYSHANDLE handle, std::FILE* out,
                       BeforeCommit beforeCommit, const RepeatedNames* repeated, const AreaLayouts* layouts) {
  std::fputs("\nget Filedescriptions ... ", out);
  // The listings are read again rather than kept from the registration
  // pass: the board's importer stored every record first and the
  // descriptions after, in this order of calls and messages, and a pass of
  // its own holds a batch of lines at a time instead of a whole board's
  // text. The batches are read ahead, on another thread; the filebase
  // calls stay here, in order.
  DescribedLines lines(settings, areas, layouts);
  AheadOfTime<DescribedBatch, DescribedLines> ahead(lines);
  DescribedBatch batch;
  ListingDescriber describer(handle, anyContinuationColumn(settings, layouts) ? repeated : nullptr);
  std::size_t listingArea = areas.size();  // the area whose listing is being described
  while (ahead.next(batch)) {
    std::size_t begin = 0;
    for (const DescribedBatch::Segment& segment : batch.segments) {
      if (!segment.listingOpened) {
        std::fprintf(out, "\nc`ant open files.bbs  in area %s", areas[segment.area].name.c_str());
        begin = segment.endLine;
        continue;
      }
      if (segment.area != listingArea) {
        listingArea = segment.area;
        describer.startListing(static_cast<std::int32_t>(segment.area + 1),
                               layoutOf(settings, layouts, segment.area).descriptionContinuationColumn);
      }
      for (std::size_t i = begin; i < segment.endLine; ++i) describer.line(batch, batch.lines[i]);
      // A description still open when its listing ends is stored now; one
      // still open at the end of a batch (an owned copy) waits for the next
      // batch's lines.
      if (segment.endsArea) {
        describer.store();
        listingArea = areas.size();
      }
      begin = segment.endLine;
    }
  }
  std::fflush(out);
  if (beforeCommit) beforeCommit();
  return FSYSCLOSE(handle) == 0;
}

}  // namespace tarvick
