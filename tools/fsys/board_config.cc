/*
 * Reads the board's area file and parameter files and answers questions about an area by its
 * number: its settings, name, code page and directory. loadAreas() has to come before
 * loadParameters(), which reads the layouts of the areas found there. Area numbers count from 1
 * while the vectors count from 0, so each lookup checks the range and subtracts one. The free
 * functions at the end load this for a command and put its problems into messages.
 */
#include "board_config.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "board/area_file.h"
#include "board/listing.h"
#include "board/parameter_file.h"
#include "board/words.h"
#include "command.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// The readers tell an import's progress on the stream they are given;
// fsys has its own words and drops theirs.
struct DiscardStream {
  // Null when the open fails, so both load functions test it before they pass it to a reader.
  std::FILE* file = std::fopen("/dev/null", "w");
  ~DiscardStream() {
    if (file) std::fclose(file);
  }
  DiscardStream() = default;
  // A copy would close the same stream a second time.
  DiscardStream(const DiscardStream&) = delete;
  DiscardStream& operator=(const DiscardStream&) = delete;
};

bool isAbsolute(std::string_view boardPath) {
  // "\FILES" and "/FILES" start at the root; "D:\FILES" names a drive,
  // which on this system is a directory "D:" like any other.
  return !boardPath.empty() && (boardPath.front() == '\\' || boardPath.front() == '/');
}

}  // namespace

std::string inFilebaseDirectory(const std::string& directory, const std::string& name) {
  // The empty case has to leave here, since path.back() below needs a character. With "/srv/fb"
  // and "X" the result is "/srv/fb/X", and "/srv/fb/" gives the same.
  if (directory.empty() || directory == ".") return name;
  // The directory as given on the command line: a backslash there is part
  // of a name, as everywhere on Linux.
  std::string path = directory;
  if (path.back() != '/') path += '/';
  return path + name;
}

// True does not mean that areas were read: an area file that cannot be opened also returns true,
// with areasRead_ false and the reason in problem_, and areas then go by number. False is for a
// file with broken blocks or an overlong value, or when /dev/null cannot be opened.
bool BoardConfig::loadAreas(const Invocation& invocation) {
  settings_.areaFilePath = invocation.areaFile.empty()
                               ? inFilebaseDirectory(invocation.directory, kDefaultAreaFilePath)
                               : invocation.areaFile;
  // Layouts and code pages are matched to areas by position, so what an earlier load left must go
  // together with its areas.
  areas_.clear();
  layouts_.clear();
  areasRead_ = false;
  codePages_.clear();
  unknownCodePages_.clear();
  // Null means no override, and each area's own code page counts.
  chosenCodePage_ = invocation.codePage.empty() ? nullptr : CodePage::named(invocation.codePage);
  DiscardStream discard;
  if (!discard.file) {
    problem_ = "cannot open /dev/null to read the area file";
    return false;
  }
  ReadStatus status = readAreaFile(settings_.areaFilePath, areas_, discard.file);
  switch (status.kind) {
    case ReadStatus::Kind::ok:
      areasRead_ = true;
      for (std::size_t i = 0; i < areas_.size(); ++i) {
        const AreaRecord& a = areas_[i];
        const CodePage* page = a.codePage.empty() ? &CodePage::standard() : CodePage::named(a.codePage);
        // An unknown page is replaced by the standard one, not skipped, so that codePages_[i]
        // stays the page of area i + 1. It is noted only without an override, because with one the
        // area's own page is not used.
        if (!page) {
          if (!chosenCodePage_)
            unknownCodePages_.push_back({static_cast<std::int64_t>(i + 1), a.codePage, a.codePageLine});
          page = &CodePage::standard();
        }
        codePages_.push_back(page);
      }
      return true;
    case ReadStatus::Kind::cannotOpen:
      problem_ = "no area file " + settings_.areaFilePath +
                 "; areas are shown by number (name the file with --areas FILE)";
      return true;
    case ReadStatus::Kind::blockError:
      problem_ = settings_.areaFilePath +
                 ": AREABEGIN inside an area or AREAEND outside one; tarvick refuses this "
                 "area file too, so correct it first";
      return false;
    case ReadStatus::Kind::valueTooLong:
      problem_ = settings_.areaFilePath + ": the value of " + status.keyword + " in line " +
                 std::to_string(status.lineNumber) +
                 " is too long; tarvick refuses this area file too, so correct it first";
      return false;
  }
  return false;
}

bool BoardConfig::loadParameters(const Invocation& invocation) {
  settings_.parameterFilePath =
      invocation.parameterFile.empty()
          ? inFilebaseDirectory(invocation.directory, kDefaultParameterFilePath)
          : invocation.parameterFile;
  DiscardStream discard;
  if (!discard.file) {
    problem_ = "cannot open /dev/null to read the parameter file";
    return false;
  }
  if (!readParameterFile(settings_.parameterFilePath, settings_, discard.file).ok()) {
    problem_ = "cannot open the parameter file " + settings_.parameterFilePath +
               "; name it with --params FILE";
    return false;
  }
  directory_ = invocation.directory;
  std::size_t failed = 0;
  // Needs directory_ from the line before it. On failure `failed` is the area's index from 0,
  // hence the + 1 for its label: index 2 is reported as area 3.
  if (!readAreaLayouts(settings_, areas_, layouts_, discard.file, &failed, directory_).ok()) {
    const AreaRecord& area = areas_[failed];
    problem_ = "cannot open the parameter file " + areaParameterFilePath(area, directory_) + " of area " +
               label(static_cast<std::int64_t>(failed + 1)) + " (" + settings_.areaFilePath + " line " +
               std::to_string(area.parameterFileLine) + "); tarvick would stop there too";
    return false;
  }
  return true;
}

const Settings& BoardConfig::settingsOf(std::int64_t area) const {
  // Without this, area 0 would become index -1, which wraps to a huge std::size_t.
  if (area < 1) return settings_;
  return layoutOf(settings_, &layouts_, static_cast<std::size_t>(area - 1));
}

bool BoardConfig::hasOwnParameters(std::int64_t area) const {
  return area >= 1 && static_cast<std::uint64_t>(area) <= areas_.size() &&
         !areas_[static_cast<std::size_t>(area - 1)].parameterFile.empty();
}

std::string BoardConfig::parameterFileOf(std::int64_t area) const {
  if (!hasOwnParameters(area)) return settings_.parameterFilePath;
  return areaParameterFilePath(areas_[static_cast<std::size_t>(area - 1)], directory_);
}

// No value means the area is not in the area file or that file was not read; an empty string is an
// area without a name. label() treats both alike and shows the number alone, so area 3 is "3
// Games" or just "3".
std::optional<std::string> BoardConfig::nameOf(std::int64_t area) const {
  if (!areasRead_ || area < 1 || static_cast<std::uint64_t>(area) > areas_.size())
    return std::nullopt;
  return areas_[static_cast<std::size_t>(area - 1)].name;
}

std::string BoardConfig::label(std::int64_t area) const {
  std::optional<std::string> name = nameOf(area);
  return std::to_string(area) +
         (name && !name->empty() ? " " + terminalText(*name, codePageOf(area)) : "");
}

// The override comes first, then the area's own page, then the standard one. The range is checked
// against codePages_, which is filled only after a successful read.
const CodePage& BoardConfig::codePageOf(std::optional<std::int64_t> area) const {
  if (chosenCodePage_) return *chosenCodePage_;
  if (!area || *area < 1 || static_cast<std::uint64_t>(*area) > codePages_.size())
    return CodePage::standard();
  return *codePages_[static_cast<std::size_t>(*area - 1)];
}

std::vector<const CodePage*> BoardConfig::codePagesInUse() const {
  // Starts with the page used where no area is given, then adds each further page once, in area
  // order. Areas with pages A, B, A give standard, A, B.
  std::vector<const CodePage*> pages{&codePageOf(std::nullopt)};
  if (chosenCodePage_) return pages;
  for (const CodePage* page : codePages_)
    if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
  return pages;
}

std::string BoardConfig::describe(const UnknownCodePage& unknown) const {
  return settings_.areaFilePath + " line " + std::to_string(unknown.line) + ": unknown code page " +
         terminalText(unknown.name) + " (known ones: " + CodePage::nameList() + ")";
}

// Numbers are tried before names, so an area whose name is itself a number cannot be reached by
// that name. A number is returned without a look at areas_: 99 passes even with three areas, which
// keeps numbers usable when there is no area file.
std::optional<std::int64_t> BoardConfig::resolve(const std::string& text,
                                                 std::string& error) const {
  std::int64_t number = 0;
  switch (parseNumberArgument(text, number)) {
    case NumberArgument::kOk:
      return number;
    case NumberArgument::kOutOfRange:
      error = "area number out of range: " + terminalText(text);
      return std::nullopt;
    case NumberArgument::kNotANumber:
      break;
  }
  if (!areasRead_) {
    error = "no area named " + terminalText(text) + ": " + problem_ +
            "; give the area's number instead";
    return std::nullopt;
  }
  // Of several areas with the same name, the first one wins.
  for (std::size_t i = 0; i < areas_.size(); ++i)
    if (sameIgnoringCase(areas_[i].name, text)) return static_cast<std::int64_t>(i + 1);
  error = "no area named " + terminalText(text) + "; areas are: ";
  for (std::size_t i = 0; i < areas_.size(); ++i)
    error += (i ? ", " : "") + label(static_cast<std::int64_t>(i + 1));
  if (areas_.empty()) error += "(none in " + settings_.areaFilePath + ")";
  return std::nullopt;
}

void loadAreaNames(Invocation& invocation, BoardConfig& config) {
  // The result is dropped on purpose: whatever the failure, the command goes on with area numbers
  // after the message.
  config.loadAreas(invocation);
  if (!config.hasAreas()) {
    // Flushed first so that the message does not overtake output already written when both go to
    // one terminal.
    invocation.out.flush();
    invocation.err << "fsys: " << config.problem() << '\n';
  }
  reportUnknownCodePages(invocation, config);
}

void reportUnknownCodePages(Invocation& invocation, const BoardConfig& config) {
  // One line names its value for every block after it: said once a line.
  std::size_t said = 0;
  for (const BoardConfig::UnknownCodePage& unknown : config.unknownCodePages()) {
    if (unknown.line == said) continue;
    said = unknown.line;
    invocation.out.flush();
    invocation.err << "fsys: " << config.describe(unknown) << "; its areas are shown as cp437\n";
  }
}

std::optional<std::int64_t> areaArgument(Invocation& invocation, const BoardConfig& config,
                                         const std::string& text) {
  std::string error;
  std::optional<std::int64_t> area = config.resolve(text, error);
  if (!area) fail(invocation, error);
  return area;
}

bool startReading(Invocation& invocation, const std::optional<std::string>& areaText, ReadingStart& start) {
  start.reader = openFilebase(invocation);
  if (!start.reader) return false;
  loadAreaNames(invocation, start.config);
  // The assignment yields the optional itself, so the test is whether an area was resolved, not
  // whether its number is nonzero; area 0 passes. Without areaText, start.area is left as it was.
  return !areaText || (start.area = areaArgument(invocation, start.config, *areaText));
}

int noAreaInFilebase(Invocation& invocation, const BoardConfig& config, std::int64_t area) {
  return fail(invocation, "no area " + config.label(area) + " in the filebase");
}

std::string BoardConfig::localDirectory(const std::string& downloadPath,
                                        const std::string& filebaseDirectory) {
  // A drive path such as "D:\FILES" is not absolute here and so lands below the filebase's
  // directory, while "\FILES" does not.
  if (isAbsolute(downloadPath)) return localPath(downloadPath);
  return inFilebaseDirectory(filebaseDirectory, localPath(downloadPath));
}

}  // namespace tarvick::fsys_tool
