#include "text/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

std::string written(std::string_view bytes) {
  std::ostringstream out;
  writeJsonString(out, bytes);
  return out.str();
}

// What the writer gives must be what a JSON library makes of the shown
// text, byte for byte, also for texts longer than the pieces it writes in.
TEST(JsonString, IsWhatAJsonLibraryWrites) {
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
  const std::string texts[] = {
      "",
      "DEMO.ZIP",
      "say \"hi\" \\ back",
      controls + "\x7F",
      "Caf\xC3\xA9 \xE2\x82\xAC",
      "CAF\x90 \xB0\xB1 \"cp437\"",
      std::string(200000, 'a') + "\n\"" + std::string(70000, '\x01'),
      std::string(150000, '\xB0') + "\"",  // CP437, converted in pieces
  };
  for (const std::string& text : texts) {
    std::string expected = nlohmann::json(displayText(text)).dump();
    EXPECT_EQ(written(text), expected) << text.substr(0, 40);
  }
}

TEST(JsonValues, NullForWhatIsMissing) {
  std::ostringstream out;
  writeJsonString(out, std::optional<std::string>());
  writeJsonNumber(out << ',', std::nullopt);
  writeJsonNumber(out << ',', -42);
  writeJsonFlag(out << ',', std::nullopt);
  writeJsonFlag(out << ',', 0);
  writeJsonFlag(out << ',', 7);
  EXPECT_EQ(out.str(), "null,null,-42,null,false,true");
}

}  // namespace
}  // namespace tarvick::fsys_tool
