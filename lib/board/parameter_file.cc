#include "board/parameter_file.h"

#include <optional>
#include <utility>

#include "board/decimal.h"
#include "board/listing.h"
#include "board/text_reader.h"
#include "board/words.h"

namespace tarvick {
namespace {

constexpr int kDateFormatIndex = 7;
constexpr int kDateSourceIndex = 10;

// The numeric field of each keyword, in table order; the date format is a
// text and has no entry here.
constexpr std::int32_t Settings::*kNumericFields[] = {
    &Settings::fileNameStart,
    &Settings::fileNameLength,
    &Settings::downloadCounterStart,
    &Settings::downloadCounterLength,
    &Settings::uploaderNameStart,
    &Settings::uploaderNameLength,
    &Settings::fileDateStart,
    nullptr,
    &Settings::fileDescriptionStart,
    &Settings::descriptionContinuationColumn,
    nullptr,
};

// The date source a value names. The value is a word of ours, not one the
// original's keyword table compares, so "modified" is taken as well.
std::optional<FileDateSource> dateSourceNamed(std::string_view value) {
  if (sameIgnoringCase(value, "MODIFIED")) return FileDateSource::modified;
  if (sameIgnoringCase(value, "CREATED")) return FileDateSource::created;
  return std::nullopt;
}

// The keywords' lines, without the progress line: the board's file and an
// area's own are read alike.
ReadStatus readParameterLines(const std::string& path, Settings& settings, std::FILE* out);

}  // namespace

int lookupParameterKeyword(std::string_view word) {
  for (int i = 0; *parameterKeywords[i] != '\0'; ++i) {
    if (word == parameterKeywords[i]) return i;
  }
  return -1;
}

ReadStatus readParameterFile(const std::string& path, Settings& settings, std::FILE* out) {
  std::fputs("\nparsing config-file ... ", out);
  return readParameterLines(path, settings, out);
}

namespace {

ReadStatus readParameterLines(const std::string& path, Settings& settings, std::FILE* out) {
  TextReader reader(kParameterLineCapacity);
  if (!reader.open(path)) return ReadStatus::failure(ReadStatus::Kind::cannotOpen);

  std::string line;
  while (reader.readLine(line)) {
    if (line.empty() || line.front() == ';') continue;
    std::string_view rest = line;
    std::string_view keyword = nextWord(rest);
    // A line of blanks names nothing, so it is no unknown keyword either.
    if (keyword.empty()) continue;
    int index = lookupParameterKeyword(keyword);
    if (index < 0) {
      std::fputs("\nuknown keyword in configfile-line", out);
      continue;
    }
    std::string_view value = nextWord(rest);
    // A keyword alone gives no value; the earlier one stands.
    if (value.empty()) continue;
    if (index == kDateFormatIndex) {
      // Nothing reads the date format, so a longer one is cut to what the
      // field held rather than stopping the run.
      value = value.substr(0, kMaxDateFormatLength);
      settings.fileDateFormat.assign(value);
    } else if (index == kDateSourceIndex) {
      if (std::optional<FileDateSource> source = dateSourceNamed(value))
        settings.fileDateSource = *source;
      else
        std::fputs(kBadDateSource, out);
    } else {
      settings.*kNumericFields[static_cast<std::size_t>(index)] = decimalValue(value);
    }
  }
  return {};
}

}  // namespace

std::string areaParameterFilePath(const AreaRecord& area, const std::string& directory) {
  std::string path = localPath(area.parameterFile);
  if (directory.empty() || directory == "." || (!path.empty() && path.front() == '/')) return path;
  return directory + (directory.back() == '/' ? "" : "/") + path;
}

ReadStatus readAreaLayouts(const Settings& board, const AreaList& areas, AreaLayouts& layouts, std::FILE* out,
                           std::size_t* failedArea, const std::string& directory) {
  AreaLayouts read;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    if (areas[i].parameterFile.empty()) continue;
    if (read.empty()) read.assign(areas.size(), board);
    std::fprintf(out, "\nparsing config-file of area %s ... ", areas[i].name.c_str());
    Settings& layout = read[i];
    ReadStatus status = readParameterLines(areaParameterFilePath(areas[i], directory), layout, out);
    if (!status.ok()) {
      if (failedArea != nullptr) *failedArea = i;
      return status;
    }
    layout.fileDateSource = board.fileDateSource;
  }
  layouts = std::move(read);
  return {};
}

}  // namespace tarvick
