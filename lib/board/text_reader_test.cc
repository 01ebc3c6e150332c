#include "board/text_reader.h"

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace tarvick {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

Lines readAll(const std::string& path, std::size_t capacity) {
  TextReader reader(capacity);
  EXPECT_TRUE(reader.open(path));
  Lines lines;
  std::string line;
  while (reader.readLine(line)) lines.push_back(line);
  // The end stays the end.
  EXPECT_FALSE(reader.readLine(line));
  return lines;
}

struct Case {
  const char* name;
  std::string bytes;
  std::size_t capacity;
  Lines lines;
};

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TextReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextReaderCases, ReadsTheLines) {
  const Case& c = GetParam();
  tarvick::testing::TempDir dir;
  auto path = dir.write("file.txt", c.bytes);
  EXPECT_EQ(readAll(path.string(), c.capacity), c.lines);
}

// With the raw bytes kept, the lines are the same, and the raw lines, what
// the end passed over and the rest from offset() give the file back byte
// for byte: a listing edited in place keeps every line it does not change.
TEST_P(TextReaderCases, RawLinesGiveBackEveryByte) {
  const Case& c = GetParam();
  tarvick::testing::TempDir dir;
  auto path = dir.write("file.txt", c.bytes);
  TextReader reader(c.capacity);
  std::string raw;
  reader.keepRawLines(&raw);
  ASSERT_TRUE(reader.open(path.string()));
  Lines lines;
  std::string whole;
  std::string line;
  while (reader.readLine(line)) {
    lines.push_back(line);
    whole += raw;
  }
  whole += raw;
  EXPECT_EQ(lines, c.lines);
  ASSERT_LE(reader.offset(), c.bytes.size());
  EXPECT_EQ(whole + c.bytes.substr(reader.offset()), c.bytes);
  EXPECT_EQ(whole.find('\x1a'), std::string::npos) << "a line took the Ctrl-Z";
}

const std::string k100 = std::string(100, 'x');
const std::string k78 = std::string(78, 'x');

INSTANTIATE_TEST_SUITE_P(
    Bytes, TextReaderCases,
    ::testing::Values(
        Case{"EmptyFile", "", 79, {}},
        Case{"LineFeeds", "a\nbb\n", 79, {"a", "bb"}},
        Case{"EmptyLinesStay", "\n\na\n", 79, {"", "", "a"}},
        Case{"CrLf", "a\r\nbb\r\n\r\n", 79, {"a", "bb", ""}},
        Case{"CrAloneInsideVanishes", "a\rb\r\rc\n", 79, {"abc"}},
        Case{"NoFinalLineFeedKeepsEveryCharacter", "a\nFDESCSTART 20", 79, {"a", "FDESCSTART 20"}},
        Case{"CtrlZMidLineEndsTheFile", "a\nbc\x1a" "de\nf\n", 79, {"a", "bc"}},
        Case{"CtrlZAtLineStartLeavesNoLine", "a\n\x1a" "b\n", 79, {"a"}},
        Case{"CtrlZAsFirstByte", "\x1a" "a\n", 79, {}},
        Case{"CrBeforeCtrlZLeavesNoLine", "a\n\r\x1a", 79, {"a"}},
        Case{"CrAtEndOfFileLeavesNoLine", "a\n\r", 79, {"a"}},
        Case{"LongLineKeepsItsStartAndDropsTheRest", k100 + "\nnext\n", 79, {k78, "next"}},
        Case{"LineOfExactlyCapacityMinusOne", k78 + "\n" + k78 + "y\n", 79, {k78, k78}},
        Case{"CrsDoNotCountTowardsTheCapacity", "a\rb\rc\rd\re\n", 5, {"abcd"}},
        Case{"LongLastLineWithoutLineFeed", "a\n" + k100, 79, {"a", k78}},
        Case{"NulEndsTheLineText", "ab\0cd\nef\n"s, 79, {"ab", "ef"}},
        Case{"NulFirstLeavesAnEmptyLine", "\0x\ny"s, 79, {"", "y"}},
        Case{"CtrlZAfterNulStillEndsTheFile", "a\0b\x1a\nc\n"s, 79, {"a"}},
        Case{"ByteOrderMarkIsReadAsNothing", "\xEF\xBB\xBF" "FILENAMESTART 1\r\nFDESCSTART 14\r\n", 79,
             {"FILENAMESTART 1", "FDESCSTART 14"}},
        Case{"ByteOrderMarkAloneIsAnEmptyFile", "\xEF\xBB\xBF", 79, {}},
        Case{"ByteOrderMarkBeforeALineFeedLeavesAnEmptyLine", "\xEF\xBB\xBF\na\n", 79, {"", "a"}},
        Case{"ByteOrderMarkDoesNotCountTowardsTheCapacity", "\xEF\xBB\xBF" "abcdef\n", 5, {"abcd"}},
        Case{"ByteOrderMarkLaterIsText", "a\n\xEF\xBB\xBF" "b\n", 79, {"a", "\xEF\xBB\xBF" "b"}},
        Case{"HalfAByteOrderMarkIsText", "\xEF\xBB" "a\n", 79, {"\xEF\xBB" "a"}}),
    [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// Many short CR LF lines cross the reader's internal chunks at every offset,
// including a CR at the end of one chunk and its LF at the start of the next.
TEST(TextReader, LinesAcrossChunkBoundaries) {
  std::string bytes;
  Lines expected;
  for (int i = 0; i < 60000; ++i) {
    std::string text = "line " + std::to_string(i) + (i % 7 == 0 ? "" : " \tx");
    expected.push_back(text);
    bytes += text + (i % 3 == 0 ? "\n" : "\r\n");
  }
  tarvick::testing::TempDir dir;
  EXPECT_EQ(readAll(dir.write("big.txt", bytes).string(), 1023), expected);
}

TEST(TextReader, RawLinesAcrossChunkBoundaries) {
  std::string bytes = "\xEF\xBB\xBF";
  for (int k = 0; k < 20000; ++k) bytes += "line " + std::to_string(k) + (k % 3 ? "\r\n" : "\n");
  bytes += "\x1a" + std::string(70000, 'z');
  tarvick::testing::TempDir dir;
  TextReader reader(4095);
  std::string raw;
  std::string whole;
  reader.keepRawLines(&raw);
  ASSERT_TRUE(reader.open(dir.write("big.txt", bytes).string()));
  int lines = 0;
  for (std::string line; reader.readLine(line); ++lines) {
    EXPECT_EQ(line, "line " + std::to_string(lines));
    whole += raw;
  }
  EXPECT_EQ(lines, 20000);
  EXPECT_EQ(whole + raw + bytes.substr(reader.offset()), bytes);
}

TEST(TextReader, TenMegabyteLineWithoutLineFeed) {
  tarvick::testing::TempDir dir;
  auto single = dir.write("single.txt", std::string(10 * 1024 * 1024, 'z'));
  EXPECT_EQ(readAll(single.string(), 4095), Lines{std::string(4094, 'z')});
  // The rest of the long line is gone; the line after it is read whole.
  auto followed = dir.write("followed.txt", std::string(10 * 1024 * 1024, 'z') + "\nnext");
  EXPECT_EQ(readAll(followed.string(), 4095), (Lines{std::string(4094, 'z'), "next"}));
}

// A line says whether it lost characters: exactly at the capacity it did
// not, one more (carriage returns aside) and it did.
TEST(TextReader, TellsWhichLinesWereCut) {
  tarvick::testing::TempDir dir;
  std::string k4 = "abcd";
  auto path = dir.write("cut.txt", k4 + "\n" + k4 + "e\n" + "ab\r\rcd\r\n" + k4 + "ef");
  TextReader reader(5);
  ASSERT_TRUE(reader.open(path.string()));
  std::string line;
  std::vector<bool> cut;
  while (reader.readLine(line)) cut.push_back(reader.lastLineWasCut());
  EXPECT_EQ(cut, (std::vector<bool>{false, true, false, true}));
}

TEST(TextReader, OpensOnlyExistingRegularFiles) {
  tarvick::testing::TempDir dir;
  TextReader reader(79);
  EXPECT_FALSE(reader.open((dir.path() / "missing").string()));
  EXPECT_FALSE(reader.open(dir.str()));
  EXPECT_FALSE(reader.open(""));
  auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(reader.open(fifo.string()));
  std::string line = "stale";
  EXPECT_FALSE(reader.readLine(line));
  EXPECT_EQ(line, "");
}

TEST(TextReader, ReopensAfterClose) {
  tarvick::testing::TempDir dir;
  auto first = dir.write("first.txt", "one\ntwo\n");
  auto second = dir.write("second.txt", "three\n");
  TextReader reader(79);
  std::string line;
  ASSERT_TRUE(reader.open(first.string()));
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, "one");
  reader.close();
  EXPECT_FALSE(reader.readLine(line));
  // Nothing of the first file's buffer leaks into the second.
  ASSERT_TRUE(reader.open(second.string()));
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, "three");
  EXPECT_FALSE(reader.readLine(line));
}

}  // namespace
}  // namespace tarvick
