#include "check/board_check.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "board/continuation_lines.h"
#include "board/directory_search.h"
#include "board/listing.h"
#include "board/listing_fields.h"
#include "board/name_match.h"
#include "board/text_reader.h"
#include "board_config.h"
#include "board_files.h"
#include "check/name_index.h"
#include "fsys/date_word.h"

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

void RegisteredList::push_back(const RegisteredName& n) {
  Entry e;
  e.offset = names_.size();
  e.line = n.line;
  e.size = n.size;
  e.dateWord = n.dateWord;
  e.length = static_cast<std::uint16_t>(n.name.size());
  names_ += n.name;
  entries_.push_back(e);
}

RegisteredName RegisteredList::operator[](std::size_t i) const {
  const Entry& e = entries_[i];
  return {std::string(nameOf(i)), static_cast<std::size_t>(e.line), e.size, e.dateWord};
}

ListedName registeredAgainAt(const AreaCheck& check, std::size_t i) {
  return registeredAgainAt(check, check.registeredAgain[i]);
}

ListedName registeredAgainAt(const AreaCheck& check, const RegisteredAgain& again) {
  ListedName n{std::string(check.registered.nameOf(again.registered)), check.registered.lineOf(again.registered),
               ""};
  // Another spelling of one file: the import's name match finds it for
  // both, so both records are of it, and prune merges them.
  constexpr const char* kMerged = ", the same file on disk: fsys prune --duplicates merges the records";
  if (again.earlier == RegisteredAgain::kInFilebase) {
    if (again.spelling == RegisteredAgain::kSameSpelling) {
      n.detail = "already in the filebase";
      return n;
    }
    const std::string_view spelling = std::string_view(check.otherSpellings)
                                          .substr(again.spelling + 1,
                                                  static_cast<unsigned char>(check.otherSpellings[again.spelling]));
    n.detail = "already in the filebase as " + std::string(spelling) + kMerged;
    return n;
  }
  const std::string earlier = std::to_string(check.registered.lineOf(again.earlier));
  // Each spelling's record gets its own line's description, as the
  // description pass finds a record by its exact name.
  if (check.registered.nameOf(again.earlier) != check.registered.nameOf(again.registered)) {
    n.detail = "listed before as " + std::string(check.registered.nameOf(again.earlier)) + " in line " + earlier +
               kMerged;
    return n;
  }
  // Which description each record gets: with continuation lines each
  // its own line's; without them the board's importer stored every
  // line's text on the newest record, the last line's standing.
  n.detail = "listed before in line " + earlier +
             (check.continuationsJoin
                  ? "; its record gets the description of line " + earlier + ", this line's record that of line " +
                        std::to_string(n.line) + ", each with its continuation lines"
                  : "; only the newest record gets a description, that of the last line naming the "
                    "file: the record of line " +
                        earlier + " gets none");
  return n;
}

bool looksCopied(const TimeSpread& spread) {
  constexpr std::int64_t kYear = 365LL * 24 * 60 * 60;
  return spread.files >= 3 && spread.lastBirth - spread.firstBirth <= kCopyMinutes * 60 &&
         spread.lastWrite - spread.firstWrite > kYear;
}

// A frame or a bar of box-drawing, block and shade characters, with
// punctuation between them: CP437's B0-DF, or U+2500-U+259F in UTF-8 (a
// listing written anew on a newer system). No file is named so.
bool drawingOnly(std::string_view field) {
  for (std::size_t i = 0; i < field.size(); ++i) {
    auto c = static_cast<unsigned char>(field[i]);
    if (c >= 0xB0 && c <= 0xDF) continue;
    if (c == 0xE2 && i + 2 < field.size() && static_cast<unsigned char>(field[i + 1]) >= 0x94 &&
        static_cast<unsigned char>(field[i + 1]) <= 0x96) {
      i += 2;
      continue;
    }
    if (c < 0x80 && isPunctuation(c)) continue;
    return false;
  }
  return true;
}

// The name between the double quotes a line begins with, when a blank or
// the line's end follows the closing one.
std::optional<std::string> quotedName(std::string_view line) {
  const std::size_t open = line.find_first_not_of(' ');
  if (open == std::string_view::npos || line[open] != '"') return std::nullopt;
  const std::size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos || close == open + 1) return std::nullopt;
  if (close + 1 < line.size() && line[close + 1] != ' ' && line[close + 1] != '\t') return std::nullopt;
  return std::string(line.substr(open + 1, close - open - 1));
}

// A listing line as a finding shows it: its first 60 characters.
std::string shortLine(std::string_view line) {
  constexpr std::size_t kShown = 60;
  return line.size() <= kShown ? std::string(line) : std::string(line.substr(0, kShown)) + "…";
}

// The lines after a Ctrl-Z at `offset` of the listing whose first word
// names a file of the directory `search` is in, as afterEnd findings
// numbered on from the `check.lines` read before it. At most the first
// MiB after it is looked at: what an `echo >>` appends, not a second
// listing of millions of lines.
bool looksLikeFileName(std::string_view field);

template <typename Take>
void afterCtrlZ(const std::string& listing, std::uint64_t offset, AreaCheck& check, DirectorySearch& search,
                Take& take) {
  constexpr std::size_t kLooked = std::size_t{1} << 20;
  std::ifstream in(listing, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(offset))) return;
  if (in.get() != 0x1A) return;
  std::string rest(kLooked, '\0');
  in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
  rest.resize(static_cast<std::size_t>(in.gcount()));
  std::size_t number = check.lines + 1;  // the line the Ctrl-Z stands in
  for (std::size_t start = 0; start < rest.size(); ++number) {
    std::size_t end = std::min(rest.find('\n', start), rest.size());
    std::string line = rest.substr(start, end - start);
    start = end + 1;
    line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    line.erase(std::remove(line.begin(), line.end(), '\x1A'), line.end());
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    const std::string word = line.substr(first, line.find_first_of(" \t", first) - first);
    if (!looksLikeFileName(word)) continue;
    if (std::optional<FoundFile> file = search.find(word)) {
      check.afterEnd.push_back({word, number, shortLine(line)});
      take(file->name);
    }
  }
}

bool looksLikeFileName(std::string_view field) {
  if (field.empty() || field.front() == ' ') return false;
  if (drawingOnly(field)) return false;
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
                    fsys::FilebaseReader* filebase, const CheckProgress& progress, bool& readOk,
                    std::size_t shown) {
  const AreaRecord& record = areas[index];
  AreaCheck check(shown);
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
  // The listing is found in the search's own listing of the directory, not
  // by reading the directory once more.
  search.enterDirectory(check.directory);
  std::optional<std::string> listing = search.listingOf(check.directory);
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
  // pass over the area instead of a search per listed line. In one
  // buffer, each behind its length, with a hash index by where it
  // begins, a name costs its text and 17 bytes: an area of 200,000 names
  // stays a few MiB. A name longer than any listed name is never looked
  // up; past 4 GiB of names (a hundred million in one area) the rest are
  // looked up in the filebase one by one.
  std::string storedText;
  auto storedName = [&storedText](std::uint32_t at) {
    return std::string_view(storedText).substr(at + 1, static_cast<unsigned char>(storedText[at]));
  };
  NameIndex storedNames(storedName);
  bool storedWhole = true;
  if (filebase && !filebase->forEachFile(
                      check.area,
                      [&](const fsys::FileRecord& f) {
                        if (!f.name || f.name->size() > kMaxFileNameLength) return true;
                        const auto at = static_cast<std::uint32_t>(storedText.size());
                        if (storedText.size() + 1 + f.name->size() >= 0xFFFFFFFFu) {
                          storedWhole = false;
                          return false;
                        }
                        storedText.push_back(static_cast<char>(f.name->size()));
                        storedText += *f.name;
                        storedNames.add(storedName(at), at);
                        return true;
                      },
                      fsys::FilebaseReader::Descriptions::kSkip))
    readOk = false;
  // The filebase's spelling of a name stored in another case only, where
  // every name is held.
  auto storedInAnotherCase = [&](std::string_view name) -> std::optional<std::string_view> {
    if (std::optional<std::uint32_t> at = storedNames.findAnyCase(name)) return storedName(*at);
    return std::nullopt;
  };
  auto stored = [&](std::string_view name) {
    if (storedNames.find(name)) return true;
    if (storedWhole) return false;
    bool any = false;
    if (!filebase->forEachFileNamed(name, check.area, [&any](const fsys::FileRecord&) {
          any = true;
          return false;
        }))
      readOk = false;
    return any;
  };

  // Which disk files the registered lines took, and the names registered
  // so far (their first registration): a name listed twice is registered
  // twice. The disk's names are views into the search, which holds them
  // until it enters another directory; sorted at the end, they are half
  // the memory of a hash set of them. A file listed again and again is
  // kept about once: whenever the views have doubled since they were last
  // made unique, and the search has said that a quarter of them were of
  // files found before, they are sorted and made unique, so that they stay
  // within a few times the directory's files however long the listing
  // (and a listing that names a file twice here and there is sorted
  // once, at the end).
  std::vector<std::string_view> taken;
  std::size_t compactAt = std::size_t{1} << 16;
  std::size_t repeats = 0;
  auto take = [&taken, &compactAt, &repeats, &search](std::string_view file) {
    taken.push_back(file);
    repeats += search.foundBefore();
    if (taken.size() < compactAt) return;
    if (4 * repeats >= taken.size()) {
      std::sort(taken.begin(), taken.end());
      taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
      repeats = 0;
    }
    compactAt = std::max(compactAt, 2 * taken.size());
  };
  NameIndex registeredAt([&check](std::uint32_t i) { return check.registered.nameOf(i); });
  // The description pass's view of the lines (FDESCCONT): which continue
  // the file above them, and which have no file above to continue.
  const std::int32_t continuationColumn = settings.descriptionContinuationColumn;
  check.continuationsJoin = continuationColumn > 0;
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
      if (std::optional<std::string> quoted = quotedName(line)) {
        if (std::optional<FoundFile> file = search.find(*quoted)) {
          check.quotedNames.push_back({*quoted, check.lines, shortLine(line)});
          take(file->name);
          return false;
        }
      }
      if (std::optional<std::string> whole = wholeNameOfCut(line, settings)) {
        if (std::optional<FoundFile> file = search.find(*whole)) {
          check.cutNames.push_back(
              {*whole, check.lines,
               "cut at " + std::to_string(static_cast<std::uint16_t>(settings.fileNameLength))});
          take(file->name);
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
    take(found->name);
    if (name != found->name && name.find_first_of("*?") == std::string::npos)
      check.caseDiffers.push_back({name, std::string(found->name), check.lines});
    if (yearWraps(found->dosDate)) check.wrappedYear.push_back(registered);
    if (found->size == std::numeric_limits<std::uint32_t>::max())
      check.fourGiB.push_back(registered);
    const std::size_t number = check.registered.size();
    check.registered.push_back(registered);
    const auto at = static_cast<std::uint32_t>(number);
    const std::uint32_t first = registeredAt.add(name, at);
    // Kept in the list of every name registered again and in that of its
    // kind; the filebase's other spelling is kept where either keeps it.
    auto registerAgain = [&](RegisteredAgain again, std::optional<std::string_view> spelling = std::nullopt) {
      Findings<RegisteredAgain>& kind = again.earlier == RegisteredAgain::kInFilebase
                                            ? check.registeredAgainInFilebase
                                            : check.registeredAgainInListing;
      if (spelling && (check.registeredAgain.keeps() || kind.keeps())) {
        again.spelling = static_cast<std::uint32_t>(check.otherSpellings.size());
        check.otherSpellings.push_back(static_cast<char>(spelling->size()));
        check.otherSpellings += *spelling;
      }
      check.registeredAgain.push_back(again);
      kind.push_back(again);
    };
    // The same spelling first: the steady board's every name is in the
    // filebase so, and needs no look at the other spellings.
    if (first != number) {
      registerAgain({at, first});
    } else if (stored(name)) {
      registerAgain({at, RegisteredAgain::kInFilebase});
    } else if (std::optional<std::uint32_t> spelled = registeredAt.findAnyCase(name); spelled && *spelled != at) {
      registerAgain({at, *spelled});
    } else if (std::optional<std::string_view> spelling = storedInAnotherCase(name)) {
      registerAgain({at, RegisteredAgain::kInFilebase}, spelling);
    }
    return true;
  };
  // Whether the description pass finds a record for a line that this
  // import does not register: one of an earlier line, or of an earlier import.
  auto foundAnyway = [&](const std::string& name) {
    return !name.empty() && (registeredAt.find(name) || stored(name));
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
  afterCtrlZ(*listing, reader.offset(), check, search, take);
  if (settings.fileDateSource == FileDateSource::created)
    if (std::optional<TimeSpread> spread = search.timeSpread(); spread && looksCopied(*spread))
      check.copiedTimes = spread;
  check.layout = fit.finish(*listing, record.downloadPath, search);
  std::sort(taken.begin(), taken.end());
  search.forEachRegularFile([&](std::string_view file) {
    if (!std::binary_search(taken.begin(), taken.end(), file) && !isBoardFile(file))
      check.notListed.emplace_back(file);
  });
  return check;
}

}  // namespace tarvick::fsys_tool
