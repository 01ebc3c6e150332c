#include "board/area_file.h"

#include <iterator>

#include "board/decimal.h"
#include "board/settings.h"
#include "board/text_reader.h"
#include "board/words.h"

namespace tarvick {
namespace {

enum AreaKeyword { kAreaBegin = 0, kName = 1, kDownloadPath = 2, kNumber = 3, kAreaEnd = 4 };

ReadStatus tooLong(std::size_t lineNumber, std::string_view keyword) {
  ReadStatus status = ReadStatus::failure(ReadStatus::Kind::valueTooLong);
  status.lineNumber = lineNumber;
  status.keyword = keyword;
  return status;
}

}  // namespace

std::string echoTagFault(std::string_view tag) {
  static constexpr std::string_view kPathCharacters = "/\\:*?\"<>|";
  for (char c : tag) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return "a control character";
    if (byte >= 0x80) return "a character beyond ASCII";
    if (c == ' ') return "a blank";
    if (kPathCharacters.find(c) != std::string_view::npos) return std::string("the character '") + c + "'";
  }
  return {};
}

int lookupAreaKeyword(std::string_view word) {
  for (int i = 0; *areaKeywords[i] != '\0'; ++i) {
    if (word == areaKeywords[i]) return i;
  }
  return -1;
}

ReadStatus readAreaFile(const std::string& path, AreaList& areas, std::FILE* out) {
  std::fputs("\nparsing area-file ... ", out);
  TextReader reader(kAreaLineCapacity);
  if (!reader.open(path)) return ReadStatus::failure(ReadStatus::Kind::cannotOpen);

  // The values last given, carried from block to block: a block that leaves
  // a keyword out takes the value of the last such line before it.
  AreaRecord pending;
  bool inBlock = false;
  // Built aside, so that a refused file leaves the caller's list as it was.
  AreaList read;
  std::string line;
  std::size_t lineNumber = 0;
  while (reader.readLine(line)) {
    ++lineNumber;
    if (line.empty() || line.front() == ';') continue;
    std::string_view rest = line;
    std::string_view keyword = nextWord(rest);
    std::string_view value = nextWord(rest);
    switch (lookupAreaKeyword(keyword)) {
      case kAreaBegin:
        if (inBlock) return ReadStatus::failure(ReadStatus::Kind::blockError);
        inBlock = true;
        pending.echoTag.clear();
        pending.echoTagLine = 0;
        pending.parameterFile.clear();
        pending.parameterFileLine = 0;
        break;
      case kAreaEnd:
        if (!inBlock) return ReadStatus::failure(ReadStatus::Kind::blockError);
        read.push_back(pending);
        inBlock = false;
        break;
      // A keyword without a value word gives no value; the earlier one stands.
      case kName:
        if (value.empty()) break;
        // Refused like a long path, so that a value is taken whole or not at all.
        if (value.size() > kMaxAreaNameLength) return tooLong(lineNumber, keyword);
        pending.name.assign(value);
        break;
      case kDownloadPath:
        if (value.empty()) break;
        // A cut path would name another directory, so a long one is refused.
        if (value.size() > kMaxDownloadPathLength) return tooLong(lineNumber, keyword);
        pending.downloadPath.assign(value);
        break;
      case kNumber:
        if (!value.empty()) pending.number = decimalValue(value);
        break;
      default:
        // Any other first word, a blanks-only line among them, is ignored,
        // but for the code page and the echo tag that fsys reads (kept,
        // never refused).
        if (keyword == kCodePageKeyword && !value.empty()) {
          pending.codePage.assign(value);
          pending.codePageLine = lineNumber;
        } else if (keyword == kParamsKeyword && inBlock && !value.empty()) {
          if (value.size() > kMaxPathLength) return tooLong(lineNumber, keyword);
          pending.parameterFile.assign(value);
          pending.parameterFileLine = lineNumber;
        }
        if (keyword == kEchoTagKeyword && !value.empty() && inBlock) {
          pending.echoTag.assign(value);
          pending.echoTagLine = lineNumber;
        }
        break;
    }
  }
  // A block still open here is dropped.
  areas.insert(areas.end(), std::make_move_iterator(read.begin()), std::make_move_iterator(read.end()));
  return {};
}

}  // namespace tarvick
