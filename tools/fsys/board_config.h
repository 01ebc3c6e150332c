// The board's own configuration as tarvick reads it, for the commands that
// show area names or look at the download directories: the area file
// (File_Areas) and the parameter file (tarvick.prm), read by tarvick's own
// readers, so that fsys and an import can never disagree about them.
//
// The filebase stores path indexes and area numbers, never names; an
// area's number is its position in the area file plus 1, as the import
// numbers them. Both files are looked for in the filebase's directory
// unless --areas / --params name others, and a relative download path is
// taken from the filebase's directory too, since tarvick runs there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/area_list.h"
#include "board/parameter_file.h"
#include "board/settings.h"
#include "fsys/filebase_reader.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {

struct Invocation;

class BoardConfig {
 public:
  // Reads the area file. A missing one is no error here: names are simply
  // unknown (hasAreas() false, problem() says where they would come from).
  // A file that the import itself would refuse is an error: false, and
  // problem() says what is wrong with it.
  bool loadAreas(const Invocation& invocation);
  // Reads the parameter file into settings(), and after loadAreas() the
  // parameter file of each area with a PARAMS line; false when one cannot
  // be opened (problem() says so).
  bool loadParameters(const Invocation& invocation);

  bool hasAreas() const { return areasRead_; }
  const AreaList& areas() const { return areas_; }
  const Settings& settings() const { return settings_; }
  const std::string& areaFilePath() const { return settings_.areaFilePath; }
  const std::string& parameterFilePath() const { return settings_.parameterFilePath; }
  // The columns the import reads an area's listing in: its PARAMS file's
  // over the board's, or the board's (also for an area the file lacks).
  const Settings& settingsOf(std::int64_t area) const;
  // The parameter file that gives an area's columns, as opened: its own
  // or the board's.
  std::string parameterFileOf(std::int64_t area) const;
  // Whether an area has a parameter file of its own.
  bool hasOwnParameters(std::int64_t area) const;
  const std::string& problem() const { return problem_; }

  // The area's name, or nothing when the area file is not read or has no
  // such area.
  std::optional<std::string> nameOf(std::int64_t area) const;
  // "3 Games", or "3" alone without a name.
  std::string label(std::int64_t area) const;
  // The code page of an area's texts: --codepage when it is given, else
  // the area's CODEPAGE line, else CP437 (also for an area the area file
  // does not have, and for a name fsys does not know).
  const CodePage& codePageOf(std::optional<std::int64_t> area) const;
  // The code pages in use, each once (the spellings a typed name may have).
  std::vector<const CodePage*> codePagesInUse() const;
  // The areas whose CODEPAGE line names no code page fsys knows, when
  // --codepage does not stand in for them.
  struct UnknownCodePage {
    std::int64_t area = 0;
    std::string name;  // as the line gives it
    std::size_t line = 0;
  };
  const std::vector<UnknownCodePage>& unknownCodePages() const { return unknownCodePages_; }
  // "File_Areas line 3: unknown code page ebcdic (known ones: ...)".
  std::string describe(const UnknownCodePage& unknown) const;

  // An AREA argument: a number, or an area name compared without regard to
  // ASCII case. Nothing, and `error` set, for a name that is no area.
  std::optional<std::int64_t> resolve(const std::string& text, std::string& error) const;

  // The local directory of a board download path: backslashes become
  // slashes, and a relative path is taken from `filebaseDirectory`.
  static std::string localDirectory(const std::string& downloadPath,
                                    const std::string& filebaseDirectory);

 private:
  AreaList areas_;
  Settings settings_;
  AreaLayouts layouts_;  // empty: no area has a PARAMS line
  std::string directory_;  // the filebase's, from which PARAMS paths are taken
  bool areasRead_ = false;
  std::string problem_;
  const CodePage* chosenCodePage_ = nullptr;  // --codepage
  std::vector<const CodePage*> codePages_;     // each area's
  std::vector<UnknownCodePage> unknownCodePages_;
};

// For the commands that show names but work without them: reads the area
// file and, when the names cannot be had, says once on stderr why and
// goes on with numbers alone; says so too of each CODEPAGE line that names
// no known code page (those areas are shown as CP437).
void loadAreaNames(Invocation& invocation, BoardConfig& config);
// The last part of that: each unknown code page on stderr.
void reportUnknownCodePages(Invocation& invocation, const BoardConfig& config);

// An AREA argument of a command, resolved; on an unknown name says so on
// stderr (exit code 1) and gives nothing.
std::optional<std::int64_t> areaArgument(Invocation& invocation, const BoardConfig& config,
                                         const std::string& text);
// What a command that reads the filebase, in one area or in all, starts
// with: the filebase opened read-only, the board's area names, and the
// area its AREA argument names (none without one).
struct ReadingStart {
  std::unique_ptr<fsys::FilebaseReader> reader;
  BoardConfig config;
  std::optional<std::int64_t> area;
};
// False, after saying why (exit code 1), when there is no filebase to read
// or AREA names no area.
bool startReading(Invocation& invocation, const std::optional<std::string>& areaText, ReadingStart& start);

// Says that the filebase knows no area of that number (exit code 1).
int noAreaInFilebase(Invocation& invocation, const BoardConfig& config, std::int64_t area);

// A file in the filebase's directory: DIR/NAME, or NAME for ".".
std::string inFilebaseDirectory(const std::string& directory, const std::string& name);

}  // namespace tarvick::fsys_tool
