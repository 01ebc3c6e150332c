#include "check/config_mistakes.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string_view>

#include "board/area_file.h"
#include "board/name_match.h"
#include "board/parameter_file.h"
#include "board/text_reader.h"
#include "board/words.h"
#include "board_config.h"

namespace tarvick::fsys_tool {
namespace {

// The keyword of `table` (closed by an empty entry) that `word` spells in
// other case; empty when none.
std::string otherCaseOf(std::string_view word, const char* const* table) {
  std::string lower = asciiLowerCopy(word);
  for (int i = 0; *table[i] != '\0'; ++i)
    if (asciiLowerCopy(table[i]) == lower) return table[i];
  return {};
}

std::string inQuotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Why a word is no keyword, and what would be one.
std::string unknownKeyword(std::string_view keyword) {
  std::string problem = inQuotes(keyword) + " is no keyword tarvick knows: it prints \"uknown keyword in "
                                          "configfile-line\" and the line sets nothing";
  if (keyword.front() == ';') return problem + "; a comment begins with \";\" in the first column";
  // Joined to its value: FDESCSTART=20, or a tab between.
  std::size_t joint = keyword.find_first_of("=\t");
  std::string_view name = keyword.substr(0, joint);
  std::string right = lookupParameterKeyword(name) >= 0 ? std::string(name) : otherCaseOf(name, parameterKeywords);
  if (right.empty()) return problem;
  if (joint != std::string_view::npos)
    return problem + "; write " + inQuotes(right + " " + std::string(keyword.substr(joint + 1))) +
           ", a blank between keyword and value";
  return problem + "; write " + right + " in capitals";
}

// Calls `each(line number, keyword, rest of the line)` for every line of a
// configuration file that is no comment and names a keyword, as both
// readers of tarvick skip and split them.
template <typename Each>
void forEachKeywordLine(const std::string& path, std::size_t capacity, Each each) {
  TextReader reader(capacity);
  if (!reader.open(path)) return;
  std::string line;
  std::size_t number = 0;
  while (reader.readLine(line)) {
    ++number;
    if (line.empty() || line.front() == ';') continue;
    std::string_view rest = line;
    std::string_view keyword = nextWord(rest);
    if (!keyword.empty()) each(number, keyword, rest);
  }
}

void addMistake(std::vector<ConfigMistake>& out, const std::string& file, std::size_t line, std::string problem,
                std::int64_t area = 0) {
  out.push_back({file, line, std::move(problem), area});
}

}  // namespace

std::vector<ConfigMistake> parameterFileMistakes(const std::string& path, LayoutLines& lines) {
  lines.fill(0);
  std::vector<ConfigMistake> mistakes;
  forEachKeywordLine(path, kParameterLineCapacity, [&](std::size_t number, std::string_view keyword,
                                                       std::string_view rest) {
    int index = lookupParameterKeyword(keyword);
    if (index < 0) {
      addMistake(mistakes, path, number, unknownKeyword(keyword));
      return;
    }
    if (nextWord(rest).empty()) {
      addMistake(mistakes, path, number, std::string(keyword) + " has no value: the line sets nothing");
      return;
    }
    for (std::size_t k = 0; k < kLayoutKeywords.size(); ++k)
      if (keyword == kLayoutKeywords[k]) lines[k] = number;
  });
  return mistakes;
}

std::string directoryInOtherCase(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (path.empty() || fs::is_directory(path, error)) return {};
  fs::path given(path);
  fs::path found = given.root_path();
  bool changed = false;
  for (const fs::path& part : given.relative_path()) {
    fs::path exact = found / part;
    if (part == "." || part == ".." || fs::is_directory(exact, error)) {
      found = exact;
      continue;
    }
    std::string wanted = asciiLowerCopy(part.string());
    fs::path match;
    for (const auto& entry : fs::directory_iterator(found.empty() ? fs::path(".") : found, error))
      if (asciiLowerCopy(entry.path().filename().string()) == wanted && entry.is_directory(error)) {
        match = entry.path().filename();
        break;
      }
    if (match.empty()) return {};
    found /= match;
    changed = true;
  }
  return changed ? found.string() : std::string();
}

std::vector<ConfigMistake> areaFileMistakes(const std::string& path, const AreaList& areas,
                                            const std::string& filebaseDirectory) {
  std::vector<ConfigMistake> mistakes;
  // The DLPATH line each area takes its path from: pending values carry
  // over from block to block, as tarvick keeps them.
  std::size_t pathLine = 0;
  std::vector<std::size_t> pathLines;
  // The lines of each complete block, AREABEGIN to AREAEND.
  std::vector<std::pair<std::size_t, std::size_t>> blocks;
  std::size_t blockStart = 0;
  bool inBlock = false;
  forEachKeywordLine(path, kAreaLineCapacity, [&](std::size_t number, std::string_view keyword,
                                                  std::string_view rest) {
    int index = lookupAreaKeyword(keyword);
    if (index < 0) {
      if (std::string right = otherCaseOf(keyword, areaKeywords); !right.empty())
        addMistake(mistakes, path, number,
                   inQuotes(keyword) + " is no keyword tarvick knows, and it passes the line over without a "
                                       "word; write " + right + " in capitals");
      // fsys's own line, which tarvick passes over: read in capitals only,
      // and of its words only the first, so that a slip would otherwise
      // leave the area in cp437 without a word.
      if (keyword != kCodePageKeyword && asciiLowerCopy(keyword) == asciiLowerCopy(kCodePageKeyword))
        addMistake(mistakes, path, number,
                   inQuotes(keyword) + " is no keyword fsys knows, and it passes the line over without a "
                                       "word; write " + std::string(kCodePageKeyword) + " in capitals");
      if (keyword != kEchoTagKeyword && asciiLowerCopy(keyword) == asciiLowerCopy(kEchoTagKeyword))
        addMistake(mistakes, path, number,
                   inQuotes(keyword) + " is no keyword fsys knows, and it passes the line over without a "
                                       "word; write " + std::string(kEchoTagKeyword) + " in capitals");
      if (keyword == kEchoTagKeyword) {
        std::string_view value = nextWord(rest);
        if (!value.empty() && !inBlock)
          addMistake(mistakes, path, number,
                     std::string(kEchoTagKeyword) + " " + std::string(value) +
                         " stands outside every AREABEGIN ... AREAEND block: it tags no area");
        else if (!value.empty() && !nextWord(rest).empty())
          addMistake(mistakes, path, number,
                     std::string(kEchoTagKeyword) + " of several words: fsys toss reads only the first, " +
                         inQuotes(value) + "; an echo's tag holds no blank");
      }
      // The area's own parameter file: in capitals, one word, inside the
      // block of the area it is for; tarvick passes any other over.
      if (keyword != kParamsKeyword && asciiLowerCopy(keyword) == asciiLowerCopy(kParamsKeyword))
        addMistake(mistakes, path, number,
                   inQuotes(keyword) + " is no keyword tarvick knows, and it passes the line over without a "
                                       "word; write " + std::string(kParamsKeyword) + " in capitals");
      if (keyword == kParamsKeyword) {
        std::string_view value = nextWord(rest);
        if (!inBlock)
          addMistake(mistakes, path, number,
                     std::string(kParamsKeyword) + " outside a block names no area's parameter file, and tarvick "
                                                   "passes it over; move it into the block of the area it is for");
        else if (!value.empty() && !nextWord(rest).empty())
          addMistake(mistakes, path, number,
                     std::string(kParamsKeyword) + " of several words: tarvick reads only the first, " +
                         inQuotes(value) + "; a path holds no blank");
      }
      if (keyword == kCodePageKeyword) {
        std::string_view value = nextWord(rest);
        if (!value.empty() && !nextWord(rest).empty())
          addMistake(mistakes, path, number,
                     std::string(kCodePageKeyword) + " of several words: fsys reads only the first, " +
                         inQuotes(value) + "; an area has one code page");
      }
      return;
    }
    const std::string_view name = areaKeywords[index];
    if (name == "AREABEGIN") {
      inBlock = true;
      blockStart = number;
    }
    if (name == "AREAEND" && inBlock) {
      inBlock = false;
      pathLines.push_back(pathLine);
      blocks.emplace_back(blockStart, number);
    }
    if (name != "NAME" && name != "DLPATH") return;
    if (name == "DLPATH") pathLine = number;
    std::string_view value = nextWord(rest);
    if (!value.empty() && !nextWord(rest).empty())
      addMistake(mistakes, path, number,
                 std::string(name) + " of several words: tarvick keeps only the first, " + inQuotes(value) +
                     (name == "DLPATH" ? "" : "; a name holds no blank (write it as one word)"));
  });
  for (std::size_t i = 0; i < areas.size() && i < pathLines.size(); ++i) {
    if (areas[i].downloadPath.empty()) continue;
    std::string directory = BoardConfig::localDirectory(areas[i].downloadPath, filebaseDirectory);
    std::string other = directoryInOtherCase(directory);
    if (other.empty()) continue;
    addMistake(mistakes, path, pathLines[i],
               "DLPATH " + areas[i].downloadPath + ": no directory " + directory + ", only " + other +
                   " in another letter case, which tarvick does not find",
               static_cast<std::int64_t>(i) + 1);
  }
  // An echo's files go into the one area that carries it: fsys toss sends
  // the files of a tag two areas name to bad, so the second is named here.
  for (std::size_t i = 0; i < areas.size(); ++i) {
    const AreaRecord& area = areas[i];
    if (area.echoTag.empty()) continue;
    const auto number = static_cast<std::int64_t>(i) + 1;
    if (std::string fault = echoTagFault(area.echoTag); !fault.empty()) {
      addMistake(mistakes, path, area.echoTagLine,
                 "TAG " + area.echoTag + " holds " + fault +
                     ", which no echo's tag holds: fsys toss takes no file for it",
                 number);
      continue;
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (!sameIgnoringCase(areas[k].echoTag, area.echoTag)) continue;
      addMistake(mistakes, path, area.echoTagLine,
                 "TAG " + area.echoTag + " names the echo of area " + std::to_string(k + 1) + " (line " +
                     std::to_string(areas[k].echoTagLine) +
                     ") too: fsys toss sends the echo's files to bad rather than choose",
                 number);
      break;
    }
  }
  // A CODEPAGE line inside one block carries over to the blocks after it
  // that have none, as every value does: said, with the areas it reaches,
  // since a sysop who wrote it into one block meant that area. A line
  // outside the blocks is meant for the areas after it (one before the
  // first block sets the whole board).
  std::map<std::size_t, std::vector<std::size_t>> carried;  // line, the areas it reaches beyond its block
  for (std::size_t i = 0; i < areas.size() && i < blocks.size(); ++i) {
    const std::size_t line = areas[i].codePageLine;
    if (line == 0 || (line > blocks[i].first && line < blocks[i].second)) continue;
    const bool inAnotherBlock = std::any_of(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(i),
                                            [line](const auto& b) { return line > b.first && line < b.second; });
    if (inAnotherBlock) carried[line].push_back(i);
  }
  for (const auto& [line, reached] : carried) {
    std::string names;
    for (std::size_t i : reached)
      names += (names.empty() ? "" : ", ") + std::to_string(i + 1) + (areas[i].name.empty() ? "" : " " + areas[i].name);
    addMistake(mistakes, path, line,
               std::string(kCodePageKeyword) + " " + areas[reached.front()].codePage +
                   " stands in another area's block and applies to " + (reached.size() == 1 ? "area " : "areas ") +
                   names + " after it as well (a block without the line takes the last one before it); give " +
                   (reached.size() == 1 ? "that block" : "those blocks") + " a " + std::string(kCodePageKeyword) +
                   " line of its own",
               static_cast<std::int64_t>(reached.front()) + 1);
  }
  std::stable_sort(mistakes.begin(), mistakes.end(),
                   [](const ConfigMistake& a, const ConfigMistake& b) { return a.line < b.line; });
  return mistakes;
}

}  // namespace tarvick::fsys_tool
