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

// A JSON document is read in jq, less or a terminal as often as by a
// program: the C1 controls (U+009B is CSI, U+009D OSC) and the controls
// that reorder text go out as escapes, which a JSON reader reads back as
// the same characters, in whichever code page the text came.
TEST(JsonString, EscapesC1AndBidirectionalControls) {
  struct Case {
    std::string bytes;
    const char* codePage;
    std::string json;
  };
  const Case cases[] = {
      {"a\xC2\x9B" "31mb", "cp437", "\"a\\u009b31mb\""},
      {"\xC2\x9D" "0;title\xC2\x9C", "cp437", "\"\\u009d0;title\\u009c\""},
      {"\xC2\x80\xC2\x85\xC2\x9F", "utf-8", "\"\\u0080\\u0085\\u009f\""},
      {"EVIL\xE2\x80\xAE" "PIZ.EXE", "cp437", "\"EVIL\\u202ePIZ.EXE\""},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "cp437", "\"\\u202a\\u202b\\u202c\\u202d\""},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "cp437", "\"\\u2066\\u2067\\u2068\\u2069\""},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "cp437", "\"\\u200e\\u200f\\u061c\""},
      // In ISO-8859-1 the byte 0x9B itself is CSI; in CP437 it is the cent sign.
      {"\x9B" "2J \xE9", "iso-8859-1", "\"\\u009b2J \xC3\xA9\""},
      {"\x9B" "2J \x82", "cp437", "\"\xC2\xA2" "2J \xC3\xA9\""},
      // Their neighbours stay as they are.
      {"\xC2\xA0\xC2\xA9 \xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA \xD8\x9B",
       "cp437", "\"\xC2\xA0\xC2\xA9 \xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA \xD8\x9B\""},
      // Past the first piece of the writer's output, too.
      {std::string(70000, 'a') + "\xE2\x80\xAE", "cp437", "\"" + std::string(70000, 'a') + "\\u202e\""},
      {std::string(70000, '\xB0') + "\x9B", "iso-8859-1",
       "\"" + [] { std::string s; for (int k = 0; k < 70000; ++k) s += "\xC2\xB0"; return s; }() + "\\u009b\""},
  };
  for (const Case& c : cases) {
    const CodePage& page = *CodePage::named(c.codePage);
    std::ostringstream out;
    writeJsonString(out, std::string_view(c.bytes), page);
    EXPECT_EQ(out.str(), c.json) << c.json.substr(0, 40);
    EXPECT_EQ(nlohmann::json::parse(out.str()).get<std::string>(), displayText(c.bytes, page))
        << c.json.substr(0, 40);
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
