#include "board/listing_fields.h"

#include "board/decimal.h"

namespace tarvick {
namespace {

// The parameter values reach the cutter through their low 16 bits.
std::uint16_t low16(std::int32_t value) { return static_cast<std::uint16_t>(value); }

}  // namespace

std::string_view cutField(std::string_view line, std::uint16_t start, std::uint16_t length) {
  // A line feed left at the end is the line's end, never part of a field.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (start == 0 || start > line.size()) return {};
  std::string_view field = line.substr(start - 1u);
  if (length != 0 && field.size() > length) field = field.substr(0, length);
  return field;
}

std::string listingFileName(std::string_view line, const Settings& settings) {
  std::string_view name = cutField(line, low16(settings.fileNameStart), low16(settings.fileNameLength));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.size() > kMaxFileNameLength) return {};
  return std::string(name);
}

std::int32_t listingDownloadCount(std::string_view line, const Settings& settings) {
  if (settings.downloadCounterStart == 0) return 0;
  // The first character of the counter field is skipped; both sums are
  // taken on 16 bits, so a length of 0 becomes 65535 (to the end of the line).
  auto start = static_cast<std::uint16_t>(low16(settings.downloadCounterStart) + 1u);
  auto length = static_cast<std::uint16_t>(low16(settings.downloadCounterLength) - 1u);
  return decimalValue(cutField(line, start, length));
}

std::string_view listingDescription(std::string_view line, const Settings& settings) {
  std::string_view description = cutField(line, low16(settings.fileDescriptionStart), 0);
  if (description.size() > kMaxDescriptionFieldLength) description = description.substr(0, kMaxDescriptionFieldLength);
  return description;
}

}  // namespace tarvick
