#include "board_check.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "board_config.h"
#include "board_files.h"
#include "config/text_reader.h"
#include "fsys/date_word.h"
#include "import/continuation_lines.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/name_match.h"
#include "import/register_files.h"

namespace tarvick::fsys_tool {
namespace {

bool isPunctuation(unsigned char c) {
  return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// The name column of a line with only its trailing blanks removed, as the
// import cuts it but before the length limit empties a long one.
std::string_view nameColumn(std::string_view line, const Settings& settings) {
  std::string_view field =
      cutField(line, static_cast<std::uint16_t>(settings.fileNameStart),
                   static_cast<std::uint16_t>(settings.fileNameLength));
  while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
  return field;
}

// Years from 2028 on no longer fit the filebase's 7 bits from 1900.
bool yearWraps(std::uint16_t dosDate) { return (dosDate >> 9) + 80u > 127u; }

std::size_t countLines(const std::string& path) {
  TextReader reader(kListingLineCapacity);
  if (!reader.open(path)) return 0;
  std::string line;
  std::size_t lines = 0;
  while (reader.readLine(line)) ++lines;
  return lines;
}

}  // namespace

bool looksCopied(const TimeSpread& spread) {
  constexpr std::int64_t kYear = 365LL * 24 * 60 * 60;
  return spread.files >= 3 && spread.lastBirth - spread.firstBirth <= kCopyMinutes * 60 &&
         spread.lastWrite - spread.firstWrite > kYear;
}

bool looksLikeFileName(std::string_view field) {
  if (field.empty() || field.front() == ' ') return false;
  bool oneCharacterRun = true;
  bool onlyPunctuation = true;
  for (char ch : field) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return false;
    if (std::string_view("\"+,/:;<=>[\\]|").find(ch) != std::string_view::npos) return false;
    if (ch != field.front()) oneCharacterRun = false;
    if (!isPunctuation(c)) onlyPunctuation = false;
  }
  return !(oneCharacterRun && onlyPunctuation);
}

AreaCheck checkArea(const Settings& settings, const AreaList& areas, std::size_t index,
                    const std::string& filebaseDirectory, DirectorySearch& search,
                    fsys::FilebaseReader* filebase, const CheckProgress& progress, bool& readOk) {
  const AreaRecord& record = areas[index];
  AreaCheck check;
  check.area = static_cast<std::int64_t>(index) + 1;
  check.name = record.name;
  check.downloadPath = record.downloadPath;

  // The reasons openListing() has for finding none, one by one.
  if (record.downloadPath.empty()) {
    check.listingProblem = "the area has no download path (DLPATH)";
    return check;
  }
  if (listingPathText(record.downloadPath).size() > kMaxPathLength) {
    check.listingProblem = "the listing path " + listingPathText(record.downloadPath) +
                           " is longer than " + std::to_string(kMaxPathLength) + " characters";
    return check;
  }
  check.directory = BoardConfig::localDirectory(record.downloadPath, filebaseDirectory);
  std::optional<std::string> listing = findListing(check.directory);
  TextReader reader(kListingLineCapacity);
  if (!listing || !reader.open(*listing)) {
    std::error_code error;
    if (!std::filesystem::is_directory(check.directory, error)) {
      check.listingProblem = "the download directory " + check.directory + " does not exist";
    } else if (listing) {
      check.listingProblem = "the listing " + *listing + " cannot be read";
    } else {
      // A FILES.BBS in some spelling that is no regular file, or none.
      check.listingProblem = "no FILES.BBS in " + check.directory;
      for (const auto& entry : std::filesystem::directory_iterator(check.directory, error))
        if (asciiLowerCopy(entry.path().filename().string()) == "files.bbs") {
          check.listingProblem = entry.path().string() + " is not a regular file";
          break;
        }
    }
    return check;
  }
  check.listing = *listing;
  const std::size_t total = progress ? countLines(*listing) : 0;

  // The names the filebase already holds in this area, read once: one
  // pass over the area instead of a search per listed line. Sorted in a
  // vector, a name costs its text and no node: an area of 200,000 names
  // stays a few MiB.
  std::vector<std::string> storedNames;
  if (filebase && !filebase->forEachFile(
                      check.area,
                      [&](const fsys::FileRecord& f) {
                        if (f.name) storedNames.push_back(*f.name);
                        return true;
                      },
                      fsys::FilebaseReader::Descriptions::kSkip))
    readOk = false;
  std::sort(storedNames.begin(), storedNames.end());
  storedNames.shrink_to_fit();
  auto stored = [&storedNames](const std::string& name) {
    return std::binary_search(storedNames.begin(), storedNames.end(), name);
  };

  search.enterDirectory(check.directory);
  // Which disk file each registered line took, and the names registered
  // so far: a name listed twice is registered twice.
  // The disk's names as the search holds them until it leaves the directory.
  std::unordered_set<std::string_view> taken;
  std::unordered_map<std::string, std::size_t> registeredAt;
  // The description pass's view of the lines (FDESCCONT): which continue
  // the file above them, and which have no file above to continue.
  const std::int32_t continuationColumn = settings.descriptionContinuationColumn;
  ContinuationRuns runs(continuationColumn);
  LayoutFit fit(settings);
  std::string line;
  // What the registration pass does with one line; true when it registers
  // the line's file.
  auto registerLine = [&](const std::string& name) -> bool {
    std::string_view column = nameColumn(line, settings);
    if (name.empty()) {
      if (column.size() > kMaxFileNameLength && looksLikeFileName(column))
        check.tooLong.push_back({std::string(column), check.lines, ""});
      else
        ++check.otherLines;
      return false;
    }
    if (!searchPathFits(record.downloadPath, name.size())) {
      check.notOnDisk.push_back(
          {name, check.lines,
           "the search path would be longer than " + std::to_string(kMaxSearchPathLength) +
               " characters"});
      return false;
    }
    std::optional<FoundFile> found = search.find(name);
    if (!found) {
      if (std::optional<std::string> whole = wholeNameOfCut(line, settings)) {
        if (std::optional<FoundFile> file = search.find(*whole)) {
          check.cutNames.push_back(
              {*whole, check.lines,
               "cut at " + std::to_string(static_cast<std::uint16_t>(settings.fileNameLength))});
          taken.insert(file->name);
          return false;
        }
      }
      if (looksLikeFileName(name))
        check.notOnDisk.push_back({name, check.lines, ""});
      else
        ++check.otherLines;
      return false;
    }
    RegisteredName registered{name, check.lines, found->size,
                              fsys::filebaseDateWord(found->dosDate)};
    taken.insert(found->name);
    if (name != found->name && name.find_first_of("*?") == std::string::npos)
      check.caseDiffers.push_back({name, std::string(found->name), check.lines});
    if (yearWraps(found->dosDate)) check.wrappedYear.push_back(registered);
    if (found->size == std::numeric_limits<std::uint32_t>::max())
      check.fourGiB.push_back(registered);
    if (auto earlier = registeredAt.find(name); earlier != registeredAt.end()) {
      // Which description each record gets: with continuation lines each
      // its own line's; without them the board's importer stored every
      // line's text on the newest record, the last line's standing.
      const std::string thisLine = std::to_string(check.lines);
      check.registeredAgain.push_back(
          {name, check.lines,
           "listed before in line " + std::to_string(earlier->second) +
               (continuationColumn > 0
                    ? "; its record gets the description of line " + std::to_string(earlier->second) +
                          ", this line's record that of line " + thisLine + ", each with its continuation lines"
                    : "; only the newest record gets a description, that of the last line naming the "
                      "file: the record of line " +
                          std::to_string(earlier->second) + " gets none")});
    } else {
      registeredAt.emplace(name, check.lines);
      if (stored(name))
        check.registeredAgain.push_back({name, check.lines, "already in the filebase"});
    }
    check.registered.push_back(std::move(registered));
    return true;
  };
  // Whether the description pass finds a record for a line that this
  // import does not register: one of an earlier line, or of an earlier import.
  auto foundAnyway = [&](const std::string& name) {
    return !name.empty() && (registeredAt.count(name) || stored(name));
  };
  while (reader.readLine(line)) {
    ++check.lines;
    if (progress && (check.lines % 256 == 0)) progress(check, check.lines, total);
    if (reader.lastLineWasCut()) check.cutLines.push_back(check.lines);
    bool continuation = runs.continues(line).has_value();
    if (continuation) ++check.continuationLines;
    std::string name = listingFileName(line, settings);
    bool registeredHere = registerLine(name);
    fit.observe(line, check.lines, name, registeredHere, continuation, search);
    if (continuation || continuationColumn <= 0) continue;
    bool found = registeredHere || foundAnyway(name);
    runs.lookedUp(found);
    if (!found && continuationText(line, continuationColumn))
      check.continuationsWithoutFile.push_back(check.lines);
  }
  if (progress) progress(check, check.lines, total);
  if (settings.fileDateSource == FileDateSource::created)
    if (std::optional<TimeSpread> spread = search.timeSpread(); spread && looksCopied(*spread))
      check.copiedTimes = spread;
  check.layout = fit.finish(*listing, record.downloadPath, search);
  search.forEachRegularFile([&](std::string_view file) {
    if (!taken.count(file) && !isBoardFile(file))
      check.notListed.emplace_back(file);
  });
  search.leaveDirectory();
  return check;
}

}  // namespace tarvick::fsys_tool
