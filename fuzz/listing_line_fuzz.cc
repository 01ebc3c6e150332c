// One FILES.BBS line through the field cutter and the description reflow,
// with fuzzed columns. The first 20 bytes are the five column values that
// the import reads (name start and length, counter start and length,
// description start), the rest is the line.
//
// A run fails on a field taken from outside the line, a name or description
// beyond its capacity, or a reflowed description that differs from the
// documented rule (words joined by single blanks, a line feed after the
// word with which the whole text reaches 60, 120, ... 420 characters, at
// most 1023 characters with whole words).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/listing_fields.h"
#include "board/reflow.h"
#include "board/settings.h"
#include "fuzz_support.h"

namespace {

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> result;
  std::size_t position = 0;
  while (position < text.size()) {
    std::size_t begin = text.find_first_not_of(' ', position);
    if (begin == std::string_view::npos) break;
    std::size_t end = text.find(' ', begin);
    if (end == std::string_view::npos) end = text.size();
    result.push_back(text.substr(begin, end - begin));
    position = end;
  }
  return result;
}

// The documented rule, one character at a time, with the bound applied by
// trying each word and keeping the text only when it still fits.
std::string expectedReflow(std::string_view field) {
  std::vector<std::string_view> all = words(field);
  if (all.empty()) return {};
  std::string text(all[0].substr(0, tarvick::kMaxDescriptionLength));
  unsigned lineFeeds = 0;
  for (std::size_t i = 1; i < all.size(); ++i) {
    std::string candidate = text + ' ' + std::string(all[i]);
    unsigned count = lineFeeds;
    while (count < 7 && candidate.size() >= 60u * (count + 1)) {
      candidate.push_back('\n');
      ++count;
    }
    if (candidate.size() > tarvick::kMaxDescriptionLength) break;
    text = std::move(candidate);
    lineFeeds = count;
  }
  return text;
}

void checkField(std::string_view line, std::uint16_t start, std::uint16_t length) {
  std::string_view field = tarvick::cutField(line, start, length);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (field.empty()) return;
  FUZZ_CHECK(start >= 1 && start <= line.size(), "a field must start inside the line");
  FUZZ_CHECK(field.data() == line.data() + (start - 1u), "a field must start at its column");
  FUZZ_CHECK(field.data() + field.size() <= line.data() + line.size(), "a field must end inside the line");
  FUZZ_CHECK(length == 0 || field.size() <= length, "a field must not exceed its length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvick;
  Settings settings;
  settings.fileNameStart = static_cast<std::int32_t>(fuzz::takeWord(data, size));
  settings.fileNameLength = static_cast<std::int32_t>(fuzz::takeWord(data, size));
  settings.downloadCounterStart = static_cast<std::int32_t>(fuzz::takeWord(data, size));
  settings.downloadCounterLength = static_cast<std::int32_t>(fuzz::takeWord(data, size));
  settings.fileDescriptionStart = static_cast<std::int32_t>(fuzz::takeWord(data, size));
  std::string_view line(reinterpret_cast<const char*>(data), size);

  checkField(line, static_cast<std::uint16_t>(settings.fileNameStart),
             static_cast<std::uint16_t>(settings.fileNameLength));
  checkField(line, static_cast<std::uint16_t>(settings.fileDescriptionStart), 0);

  std::string name = listingFileName(line, settings);
  FUZZ_CHECK(name.size() <= kMaxFileNameLength, name);
  FUZZ_CHECK(name.empty() || name.back() != ' ', name);
  FUZZ_CHECK(line.find(name) != std::string_view::npos, name);

  (void)listingDownloadCount(line, settings);

  std::string_view description = listingDescription(line, settings);
  FUZZ_CHECK(description.size() <= kMaxDescriptionFieldLength, std::to_string(description.size()));
  std::string reflowed = reflowDescription(description);
  FUZZ_CHECK(reflowed.size() <= kMaxDescriptionLength, std::to_string(reflowed.size()));
  FUZZ_CHECK(reflowed == expectedReflow(description), reflowed.substr(0, 200));
  return 0;
}
