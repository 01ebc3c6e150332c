// Hostile and broken input, end to end through the program: every case
// builds a small board, runs tarvick on it and checks what the table says
// (exit code, messages, the files stored), and then what must hold for any
// input at all: tarvick did not crash or complain on standard error (where
// the sanitizers report), the filebase passes SQLite's integrity check, no
// stored text exceeds its capacity, and every stored file is a regular file
// directly in its area's download directory.
//
// The behaviour each case shows is the documented one; docs/reliability.md
// lists the table in words.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Counting columns from 1, a counter such as "[  1]" fills 14 to 18 exactly. line() pads its text
// to these columns, so these numbers and that padding can only change together.
const char* const kParameters = "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n";
// For names too long for the twelve columns above, such as "../AREA/A.ZIP". The cases that use it
// expect a count of 0 wherever they compare the downloads. wideLine() builds lines to match.
const char* const kWideParameters = "FILENAMESTART 1\nFILENAMELEN 35\nDLCOUNTERSTART 0\nFDESCSTART 37\n";
// No NUMBER is given here, and the cases expect the files of this single area under area 1. The
// backslash is part of the stored path; expectOnlyFilesOfTheDownloadDirectories() turns it into a
// slash before it looks on the disk.
const char* const kAreas = "AREABEGIN\nNAME Area\nDLPATH FILES\\AREA\nAREAEND\n";
const char* const kListing = "FILES/AREA/FILES.BBS";

// These two texts are spelled differently and are searched for in the output byte for byte, so
// neither may be tidied up here. They must also stay above kCases, which copies them while it is
// being built: objects in one file are initialised in the order they are written.
const std::string kRegistrationCannotOpen = "\ncan`t open files.bbs  in area Area";
const std::string kDescriptionCannotOpen = "\nc`ant open files.bbs  in area Area";

// A listing line of the usual layout: name in 1-12, counter at 14-18, description from 20.
std::string line(const std::string& name, const std::string& counter, const std::string& description) {
  std::string text = name;
  // "A.ZIP" gets eight blanks, which puts the counter at column 14. The max() keeps a longer name
  // whole instead of cutting it; the rest of that line then moves to the right.
  text.resize(std::max<std::size_t>(text.size(), 13), ' ');
  return text + counter + " " + description + "\n";
}

// A line of the wide layout: name in 1-35, description from 37.
std::string wideLine(const std::string& name, const std::string& description) {
  std::string text = name;
  // Unlike line(), this also cuts: a name is held to 36 characters so that the description starts
  // at column 37 whatever its length. A name of up to 35 characters keeps at least one blank after
  // it.
  text.resize(36, ' ');
  return text + description + "\n";
}

std::string garbage(std::size_t size, unsigned seed) {
  // The C++ standard fixes the sequence of mt19937 for a given seed, so a case sees the same bytes
  // in every run and a failure can be repeated.
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Undoes SQLite's hex(): "412E" becomes "A.". The queries ask for names, paths and descriptions in
// hex because these may hold line feeds, "|" or bytes that are no text, which would upset the
// splitting into rows and fields. An odd last digit is dropped, and a pair that does not start
// with a hex digit makes std::stoi throw.
std::string unhex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// std::getline reports no empty part after a final separator: "1|41|0|" gives three parts, not
// four, and an empty text gives none. Callers that need a last empty field have to allow for that.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  std::string part;
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

// What the filebase must hold of one file; an empty optional is not compared.
struct Stored {
  int area;
  std::string name;
  // Wide enough for the limits of a 32-bit counter to be written as plain numbers. Leaving it out,
  // or the description, means that the case makes no claim about the value, as for the
  // ten-megabyte description.
  std::optional<long long> downloads = std::nullopt;
  std::optional<std::string> description = std::nullopt;
};

// One row of the table. The rows are initialised by position, so a new member belongs at the end
// and needs a default; put in the middle, it would shift the values of existing rows to the wrong
// members.
struct HostileCase {
  std::string name;
  std::function<void(const TempDir&)> setup;  // on top of the default board
  int exitCode = 0;
  std::vector<std::string> output = {};  // texts the output must contain
  std::vector<Stored> stored = {};       // the files stored, in order
  std::vector<std::string> arguments = {};
  bool unreadable = false;  // the case needs a file that the run cannot read
  bool filebaseKept = false;  // a filebase.db that is none of ours must stay byte for byte
};

// GoogleTest finds this by its name and argument type when it prints the parameter of a test.
// Without it, a failure would show the raw bytes of the structure.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

// B.ZIP is on the disk but not in the listing, so an unchanged board stores A.ZIP alone. The
// SECRET.TXT files lie one and two levels above the download directory, so that "../SECRET.TXT"
// and "../../SECRET.TXT" lead to files that exist, and a refusal cannot be put down to a missing
// file.
void writeDefaultBoard(const TempDir& board) {
  board.write("tarvick.prm", kParameters);
  board.write("File_Areas", kAreas);
  board.write("FILES/AREA/A.ZIP", "aaaa");
  board.write("FILES/AREA/B.ZIP", "bb");
  board.write(kListing, line("A.ZIP", "[  1]", "first file"));
  board.write("SECRET.TXT", "outside every download directory");
  board.write("FILES/SECRET.TXT", "outside every download directory");
}

// The target is stored as it is given. A relative one is resolved from the directory of the link,
// not from the directory the test runs in.
void symlink(const std::string& target, const fs::path& link) { fs::create_symlink(target, link); }

// "*" any run, "?" any one character, ASCII letters without regard to case.
bool wildcard(const std::string& pattern, const std::string& name, std::size_t p = 0, std::size_t n = 0) {
  // A pattern that is used up matches only a name that is used up too: "A.ZI" does not match
  // "A.ZIP".
  if (p == pattern.size()) return n == name.size();
  if (pattern[p] == '*') {
    // Tries the empty run first, then longer ones up to the whole rest of the name. For "A*.ZIP"
    // and "AB.ZIP" the empty run fails at "B", and a run of one character leaves ".ZIP" to match
    // itself.
    for (std::size_t k = n; k <= name.size(); ++k)
      if (wildcard(pattern, name, p + 1, k)) return true;
    return false;
  }
  // Has to come after the "*" branch, since a star may still match nothing at the end of a name,
  // and before the comparison below, which reads name[n].
  if (n == name.size()) return false;
  // Done by hand so that the locale has no say and bytes outside ASCII, such as the \x90 in one of
  // the names, are compared as they are.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return (pattern[p] == '?' || lower(pattern[p]) == lower(name[n])) && wildcard(pattern, name, p + 1, n + 1);
}

std::string describe(const std::vector<std::string>& rows) {
  std::string text;
  for (const std::string& row : rows) text += "  " + row + "\n";
  return text;
}

// GoogleTest makes a new fixture for each case, so each runs on a board of its own. The helpers
// share that board: run() starts tarvick in it, rows() queries the filebase it left, and the two
// expect functions compare those rows with the disk and with the case.
class HostileInput : public ::testing::TestWithParam<HostileCase> {
 protected:
  // A directory without read permission cannot be emptied by its owner:
  // give everything its permissions back, so that the board can be removed.
  void TearDown() override {
    // Errors go into this object and are ignored, so the clean-up does not throw. TearDown() runs
    // before board_ is destroyed, which is what lets the permissions be back in time.
    std::error_code error;
    fs::permissions(board_.path(), fs::perms::owner_all, fs::perm_options::add, error);
    for (auto it = fs::recursive_directory_iterator(board_.path(), error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
      // The iterator enters a directory only when it is incremented, so one that gets its
      // permissions here can be read in the next step. Links are passed over because
      // fs::permissions follows them and would change the target, which may be /dev/zero.
      if (!it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
  }

  ProcessResult run(const HostileCase& c) {
    std::vector<std::string> argv;
    // An ordinary user is already held back by the mode of the files. When root hands the run to
    // another user, the board directory is opened to everyone first, because that user has to
    // create the filebase in it.
    if (c.unreadable && ::geteuid() == 0) {
      // Root reads any file whatever its mode; the run goes as nobody instead.
      fs::permissions(board_.path(), fs::perms::all);
      // setpriv replaces itself with the program named after its options, so the exit code and
      // signal that come back are tarvick's own. The supplementary groups are cleared too, since
      // one of root's groups could still give access.
      argv = {setpriv_, "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.push_back(TARVICK_BINARY);
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    return testing::runProcess(argv, board_.str());
  }

  std::vector<std::string> rows(const std::string& sql) {
    std::string out = testing::sqlite3(board_.str(), sql);
    // rfind() with position 0 looks only at the start of the text, so the words further on in a
    // row do no harm. The check is not fatal: the rows are returned in any case, and the caller
    // compares them.
    EXPECT_EQ(out.rfind("sqlite3 failed", 0), std::string::npos) << out;
    return split(out, '\n');
  }

  // Every stored file is a regular file (a link counts as what it leads
  // to) among the entries of its area's download directory.
  void expectOnlyFilesOfTheDownloadDirectories() {
    // The LEFT JOIN keeps a file whose path_index has no row in paths. Its path comes back empty,
    // split() drops the empty last field, and the check for two fields fails, where an inner join
    // would have hidden the file.
    for (const std::string& row : rows("SELECT hex(f.name), hex(p.path) FROM files f "
                                       "LEFT JOIN paths p ON p.path_index = f.path_index ORDER BY f.id;")) {
      std::vector<std::string> fields = split(row, '|');
      ASSERT_EQ(fields.size(), 2u) << row;
      std::string name = unhex(fields[0]);
      std::string path = unhex(fields[1]);
      std::replace(path.begin(), path.end(), '\\', '/');
      // A relative path is taken from the board, because run() starts tarvick there.
      fs::path directory = fs::path(path).is_absolute() ? fs::path(path) : board_.path() / path;
      bool found = false;
      std::error_code error;
      // Only direct entries are looked at, so a file in a subdirectory does not count. A directory
      // that cannot be opened gives no entries and ends in the failure below, not in an exception.
      for (const auto& entry : fs::directory_iterator(directory, error))
        if (wildcard(name, entry.path().filename().string()) && fs::is_regular_file(entry.path(), error)) found = true;
      EXPECT_TRUE(found) << "stored, but no regular file of " << directory << ": " << name;
    }
  }

  void expectStored(const std::vector<Stored>& expected) {
    // The coalesce() makes a file without a description row look like one with an empty
    // description, so an expected "" accepts both. The order by id is the order in which a case
    // has to list its files.
    std::vector<std::string> actual = rows(
        "SELECT f.area, hex(f.name), f.downloads, hex(coalesce(d.description, '')) FROM files f "
        "LEFT JOIN descriptions d ON d.file_id = f.id ORDER BY f.id;");
    // Fatal, because the loop below uses the same index for both lists.
    ASSERT_EQ(actual.size(), expected.size()) << "stored:\n" << describe(actual);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // The extra "|" saves an empty description from split(): "1|41|0|" becomes "1|41|0||" and
      // gives four fields. A row that has its description gives four as well, and the resize()
      // makes fields[3] exist even for a malformed row.
      std::vector<std::string> fields = split(actual[i] + "|", '|');
      fields.resize(4);
      EXPECT_EQ(fields[0], std::to_string(expected[i].area)) << actual[i];
      EXPECT_EQ(unhex(fields[1]), expected[i].name) << actual[i];
      if (expected[i].downloads) {
        EXPECT_EQ(fields[2], std::to_string(*expected[i].downloads)) << actual[i];
      }
      if (expected[i].description) {
        EXPECT_EQ(unhex(fields[3]), *expected[i].description) << actual[i];
      }
    }
  }

  TempDir board_;
  // Empty if the program is not there; the test then skips the cases that need it when it runs as
  // root.
  std::string setpriv_ = testing::findProgram("setpriv");
};

// The order matters: the default board, then the changes of the case, then a copy of the filebase
// if it must be kept, then the run. Afterwards come the checks on the process, and only for a
// filebase that tarvick wrote, the checks on its contents.
TEST_P(HostileInput, HandledAsDocumented) {
  const HostileCase& c = GetParam();
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  if (c.unreadable && ::geteuid() == 0 && setpriv_.empty())
    GTEST_SKIP() << "running as root, and no setpriv to run tarvick as an ordinary user: root reads every file";
  writeDefaultBoard(board_);
  c.setup(board_);
  const fs::path filebase = board_.path() / testing::kFilebaseFile;
  // Read before the run, as this is what the bytes are compared with afterwards.
  const std::string filebaseBefore = c.filebaseKept ? testing::readFile(filebase) : std::string();

  ProcessResult result = run(c);
  // Fatal and first, because after a crash the exit code, the output and the filebase say nothing
  // more about the case.
  ASSERT_EQ(result.signal, 0) << "tarvick was ended by signal " << result.signal << "\n" << result.err;
  EXPECT_TRUE(result.err.empty()) << result.err;
  // The output may repeat very long input, so a failure shows only its first 2000 characters.
  EXPECT_EQ(result.exitCode, c.exitCode) << result.out.substr(0, 2000);
  for (const std::string& text : c.output)
    EXPECT_NE(result.out.find(text), std::string::npos) << "missing: " << text << "\nin: " << result.out.substr(0, 2000);

  // Returns before the queries below, since a file that is not a filebase of tarvick's has none of
  // the tables they read.
  if (c.filebaseKept) {
    EXPECT_EQ(testing::readFile(filebase), filebaseBefore) << "the file was changed";
    for (const char* suffix : {"-wal", "-journal"})
      EXPECT_FALSE(fs::exists(filebase.string() + suffix)) << "a journal was left: " << suffix;
    return;
  }
  // A run that stops early may write no filebase at all. That is right only for a case that
  // expects no files.
  if (!fs::exists(filebase)) {
    EXPECT_TRUE(c.stored.empty()) << "no filebase was written";
    return;
  }
  EXPECT_EQ(testing::integrityCheck(board_.str()), "ok\n");
  // Each of these queries counts the rows that break a rule, so "0" means that all of them keep
  // it. instr() gives a position, or 0 if the text is not found, and so serves as a condition by
  // itself.
  EXPECT_EQ(rows("SELECT count(*) FROM files WHERE length(name) NOT BETWEEN 1 AND 35 OR instr(name, '/') "
                 "OR instr(name, '\\') OR substr(name, 1, 1) = '.';"),
            std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT count(*) FROM descriptions WHERE length(description) > 1023;"), std::vector<std::string>{"0"});
  EXPECT_EQ(rows("SELECT count(*) FROM paths WHERE length(path) > 259;"), std::vector<std::string>{"0"});
  // A file must have exactly one index entry: none would be as wrong as two.
  EXPECT_EQ(rows("SELECT count(*) FROM files f WHERE (SELECT count(*) FROM index_entries i WHERE i.file_id = f.id) != 1;"),
            std::vector<std::string>{"0"});
  expectOnlyFilesOfTheDownloadDirectories();
  expectStored(c.stored);
}

// 10 x 2^20 = 10485760 bytes without a blank or a line feed, made once and shared by the cases.
const std::string k10MB(10u << 20, 'w');

// Text with blanks, in contrast to k10MB. Whole words are added until the size is reached, so the
// result may be up to four bytes longer: words(7) gives 10 bytes.
std::string words(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "word ";
  return text;
}

// The lambdas run only when their case does, on a board that already holds the default files, so
// each writes just what differs. Trailing members left out of a row take the defaults of
// HostileCase.
const std::vector<HostileCase> kCases = {
    // Garbage and broken encodings.
    {"GarbageParameterFile",
     [](const TempDir& b) { b.write("tarvick.prm", garbage(64 << 10, 1)); },
     0, {"\nuknown keyword in configfile-line"}, {}},
    {"GarbageAreaFile", [](const TempDir& b) { b.write("File_Areas", garbage(64 << 10, 2)); }, 0,
     {"\nparsing area-file ... \ncheck Areas ... \nget Filedescriptions ... "}, {}},
    {"GarbageListing", [](const TempDir& b) { b.write(kListing, garbage(1 << 20, 3)); }, 0, {}, {}},
    {"EveryFileEmpty",
     [](const TempDir& b) {
       b.write("tarvick.prm", "");
       b.write(kListing, "");
     },
     0, {}, {}},
    {"EmptyAreaFileAndListing", [](const TempDir& b) { b.write("File_Areas", ""); }, 0, {}, {}},
    {"NulBytesEndTheirLine",
     [](const TempDir& b) {
       // The s suffix is needed: converted from a plain literal, the string would end at the first
       // \0 and the rest would never reach the file.
       b.write("tarvick.prm", "FILENAMESTART 1\0 FILENAMESTART 9\nFILENAMELEN 12\nDLCOUNTERSTART 14\n"
                              "DLCOUNTERLEN 5\nFDESCSTART 20\n"s);
       // What follows a NUL never reaches the path: no way to smuggle "/.." in.
       b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH FILES\\AREA\0/../..\nAREAEND\n"s);
       // Three lines: the first ends after its name, so A.ZIP has neither count nor description;
       // the second begins with a NUL and gives nothing; the third keeps its count of 3 and the
       // text before the NUL.
       b.write(kListing, "A.ZIP\0garbage [  9] hidden\n\0B.ZIP        [  2] after a NUL\n"
                         "B.ZIP        [  3] text\0 more\n"s);
     },
     0, {}, {{1, "A.ZIP", 0, ""}, {1, "B.ZIP", 3, "text"}}},
    {"InvalidUtf8IsKeptByteForByte",
     [](const TempDir& b) {
       // 0xFF and 0xFE occur in no valid UTF-8, yet Linux allows them in a file name. In these
       // literals a hex escape runs on for as long as hex digits follow, so the character after
       // one matters when a text is changed.
       b.write("FILES/AREA/\xff\xfe.ZIP", "x");
       b.write("FILES/AREA/CAF\x90.ZIP", "x");
       b.write(kListing, line("\xff\xfe.ZIP", "[  1]", "\xc3\x28 \xa0\xa1 \xf0\x28\x8c\xbc") +
                             line("CAF\x90.ZIP", "[  2]", "caf\x82 \xe9t\xe9"));
     },
     0, {}, {{1, "\xff\xfe.ZIP", 1, "\xc3\x28 \xa0\xa1 \xf0\x28\x8c\xbc"}, {1, "CAF\x90.ZIP", 2, "caf\x82 \xe9t\xe9"}}},
    {"CarriageReturnsOnlyJoinTheLines",
     [](const TempDir& b) { b.write(kListing, "A.ZIP        [  1] first\rB.ZIP        [  2] second\r"); },
     0, {}, {{1, "A.ZIP", 1, "firstB.ZIP [ 2] second"}}},
    {"CarriageReturnsOnlyInTheParameterFile",
     [](const TempDir& b) { b.write("tarvick.prm", "FILENAMESTART 1\rFILENAMELEN 12\rFDESCSTART 20\r"); },
     // One line: FILENAMESTART gets "1FILENAMELEN", read as 1, and the name
     // field is the whole line, which names no file.
     0, {}, {}},

    // Sizes far beyond every line capacity.
    {"TenMegabyteListingLineWithoutLineFeed",
     [](const TempDir& b) { b.write(kListing, "A.ZIP        [  3] " + words(10u << 20)); }, 0, {}, {{1, "A.ZIP", 3}}},
    {"TenMegabyteLinesBeforeTheRealOnes",
     [](const TempDir& b) {
       b.write("tarvick.prm", k10MB + "\n" + kParameters);
       b.write("File_Areas", k10MB + "\n" + kAreas);
       // The real line stands between two huge ones. The last has no line feed, so the end of the
       // file falls inside an overlong line as well.
       b.write(kListing, k10MB + "\n" + line("B.ZIP", "[  4]", "after the long line") + k10MB);
     },
     0, {"\nuknown keyword in configfile-line"}, {{1, "B.ZIP", 4, "after the long line"}}},
    {"TenMegabyteAreaName",
     [](const TempDir& b) { b.write("File_Areas", "AREABEGIN\nNAME " + k10MB + "\nDLPATH FILES\\AREA\nAREAEND\n"); },
     1, {"value of NAME in line 2 is too long.\nPlease check it and try again.\n"}, {}},
    {"NumbersBeyond32Bits",
     [](const TempDir& b) {
       // 2^32 + 20 would wrap to 20; it saturates, so the description
       // column lies beyond every line.
       b.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 20\n"
                              "FDESCSTART 4294967316\n");
       // This number is too big even for 64 bits, whose unsigned limit is 18446744073709551615.
       // The files are still expected under area 1.
       b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH FILES\\AREA\nNUMBER 99999999999999999999\nAREAEND\n");
       // Both counts lie outside 32 bits and are expected at its limits, 2147483647 and
       // -2147483648, not wrapped. The counter field was widened to 20 columns above so that all
       // their digits fit.
       b.write(kListing, "A.ZIP        [99999999999] big count\nB.ZIP        [-99999999999] negative\n");
     },
     0, {}, {{1, "A.ZIP", 2147483647, ""}, {1, "B.ZIP", -2147483648LL, ""}}},
    {"ThousandsOfCharactersOnTheCommandLine", [](const TempDir&) {}, 1, {"path too long (at most 259 characters)"}, {},
     {"-f" + std::string(5000, 'p')}},
    {"ThousandsOfCharactersOfDownloadPath",
     [](const TempDir& b) { b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH " + std::string(5000, 'd') + "\nAREAEND\n"); },
     1, {"value of DLPATH in line 3 is too long."}, {}},
    {"DownloadPathWhoseListingPathIsTooLong",
     [](const TempDir& b) { b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH " + std::string(250, 'd') + "\nAREAEND\n"); },
     0, {kRegistrationCannotOpen, kDescriptionCannotOpen}, {}},
    {"SearchPathBeyondNinetyNineCharacters",
     [](const TempDir& b) {
       std::string deep = "FILES/" + std::string(83, 'd');  // with "/" and "A.ZIP": 95 characters
       b.write(deep + "/A.ZIP", "a");
       // The directory has 6 + 83 = 89 characters; with "/" and this name of 12 the path comes to
       // 102, beyond the ninety-nine. The file exists and is listed, so only the length keeps it
       // out.
       b.write(deep + "/ABCDEFGH.ZIP", "a");
       b.write(deep + "/FILES.BBS", line("A.ZIP", "[  1]", "fits") + line("ABCDEFGH.ZIP", "[  2]", "too long a search path"));
       b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH " + deep + "\nAREAEND\n");
     },
     0, {}, {{1, "A.ZIP", 1, "fits"}}},
    {"NameOfAThousandCharacters",
     [](const TempDir& b) {
       b.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 0\n");
       b.write(kListing, std::string(1000, 'A') + "\nA.ZIP\n");
     },
     0, {}, {{1, "A.ZIP"}}},

    // Names that try to be something else.
    {"QuotesSemicolonsAndSql",
     [](const TempDir& b) {
       // The longest of these names has 24 characters and would be cut by the default field of 12.
       b.write("tarvick.prm", kWideParameters);
       b.write("File_Areas", "AREABEGIN\nNAME Robert');DROP\nDLPATH it's\\\"q\";\nAREAEND\n");
       for (const char* name : {"it's.zip", "a\"b;c.zip", "x'); DROP TABLE files;--"}) b.write(std::string("it's/\"q\";/") + name, "x");
       // The descriptions carry SQL and printf conversions. They must come back unchanged, and the
       // checks after the run need the tables that the texts try to drop.
       b.write("it's/\"q\";/FILES.BBS", wideLine("it's.zip", "'; DELETE FROM files; --") +
                                          wideLine("a\"b;c.zip", "\"); DROP TABLE paths; --") +
                                          wideLine("x'); DROP TABLE files;--", "%s %n %x"));
     },
     0, {}, {{1, "it's.zip", 0, "'; DELETE FROM files; --"}, {1, "a\"b;c.zip", 0, "\"); DROP TABLE paths; --"},
             {1, "x'); DROP TABLE files;--", 0, "%s %n %x"}}},
    {"NamesThatLeadOutOfTheDownloadDirectory",
     [](const TempDir& b) {
       b.write("tarvick.prm", kWideParameters);
       // This file exists, so "SUB/INNER.ZIP" is turned down for leading into a subdirectory, not
       // for want of a file.
       b.write("FILES/AREA/SUB/INNER.ZIP", "x");
       std::string listing;
       for (const char* name : {"../SECRET.TXT", "..\\SECRET.TXT", "..", ".", "../*", "..\\*", "../AREA/A.ZIP",
                                "..\\AREA\\A.ZIP", "SUB/INNER.ZIP", "SUB\\INNER.ZIP", "SUB", "./A.ZIP", ".\\A.ZIP",
                                "*/*", "*\\*", "~/SECRET.TXT"})
         listing += wideLine(name, "not to be stored");
       // The good line comes last, which shows that the refused names do not stop the reading of
       // the listing.
       b.write(kListing, listing + wideLine("B.ZIP", "stored"));
     },
     0, {}, {{1, "B.ZIP", 0, "stored"}}},
    {"AbsolutePathsAsNames",
     [](const TempDir& b) {
       b.write("tarvick.prm", kWideParameters);
       std::string absolute = (b.path() / "SECRET.TXT").string();
       // The path of the board depends on the machine. If it does not fit the 35 columns of the
       // name field it would be cut to some other name, so a short absolute path takes its place.
       b.write(kListing, wideLine("/etc/passwd", "x") + wideLine("\\etc\\passwd", "x") + wideLine("C:\\SECRET.TXT", "x") +
                             wideLine(absolute.size() <= 35 ? absolute : "/tmp/SECRET.TXT", "x") + wideLine("A.ZIP", "stored"));
     },
     0, {}, {{1, "A.ZIP", 0, "stored"}}},
    {"AbsoluteDownloadPathIsTheSysopsChoice",
     [](const TempDir& b) {
       b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH " + (b.path() / "FILES" / "AREA").string() + "\nAREAEND\n");
     },
     0, {}, {{1, "A.ZIP", 1, "first file"}}},
    {"HiddenFilesDevicesAndFifos",
     [](const TempDir& b) {
       b.write("FILES/AREA/.hidden", "x");
       // Reading /dev/zero never comes to an end, and a plain open of a FIFO for reading waits for
       // a writer. A program that opened either as a normal file could hang here.
       symlink("/dev/zero", b.path() / "FILES/AREA/ZERO");
       ::mkfifo((b.path() / "FILES/AREA/PIPE").c_str(), 0644);
       b.write(kListing, line(".hidden", "[  1]", "x") + line("ZERO", "[  1]", "x") + line("PIPE", "[  1]", "x") +
                             line("B.ZIP", "[  2]", "stored"));
     },
     0, {}, {{1, "B.ZIP", 2, "stored"}}},

    // A filebase.db that is not ours is refused and left alone.
    {"FilebaseThatIsGarbage", [](const TempDir& b) { b.write("filebase.db", garbage(64 << 10, 4)); }, 1,
     {"\ncheck Areas ... can't open the filebase in the current directory\n"}, {}, {}, false, true},
    {"FilebaseOfAnotherProgram",
     [](const TempDir& b) {
       // A sound SQLite database with a table of its own, unlike the garbage above: being readable
       // by SQLite is not enough to be accepted.
       testing::sqlite3(b.str(), "CREATE TABLE customers (name TEXT); INSERT INTO customers VALUES ('kept');");
     },
     1, {"\ncheck Areas ... can't open the filebase in the current directory\n"}, {}, {}, false, true},
    {"FilebaseThatIsADirectory", [](const TempDir& b) { fs::create_directories(b.path() / "filebase.db"); }, 1,
     {"\ncheck Areas ... can't open the filebase in the current directory\n"}, {}, {}, false, true},

    // Links, loops and things that are no listing.
    {"SymlinksAndLoopsInTheDownloadDirectory",
     [](const TempDir& b) {
       fs::path area = b.path() / "FILES/AREA";
       b.write("FILES/AREA/SUB/INNER.ZIP", "x");
       symlink("SUB", area / "LINKDIR");
       // A link to itself, followed by a pair that lead to each other. Resolving any of them
       // fails, so none can count as a regular file.
       symlink("LOOP", area / "LOOP");
       symlink("LOOPB", area / "LOOPA");
       symlink("LOOPA", area / "LOOPB");
       symlink("nowhere", area / "DANGLING");
       // A link the sysop made counts as the file it leads to; a listing
       // cannot make one.
       symlink("../../SECRET.TXT", area / "OUTLINK.TXT");
       b.write(kListing, line("LINKDIR", "[  1]", "x") + line("LOOP", "[  1]", "x") + line("LOOPA", "[  1]", "x") +
                             line("DANGLING", "[  1]", "x") + line("LINKDIR/INNER", "[  1]", "x") +
                             line("OUTLINK.TXT", "[  5]", "the sysop's link"));
     },
     0, {}, {{1, "OUTLINK.TXT", 5, "the sysop's link"}}},
    {"DownloadDirectoryThatIsALoop",
     [](const TempDir& b) {
       symlink("LOOP", b.path() / "FILES/LOOP");
       b.write("File_Areas", "AREABEGIN\nNAME Area\nDLPATH FILES\\LOOP\nAREAEND\n");
     },
     0, {kRegistrationCannotOpen, kDescriptionCannotOpen}, {}},
    {"ListingThatIsADirectory",
     [](const TempDir& b) {
       // The file has to go first, since a directory cannot be created under a name that is taken.
       fs::remove(b.path() / kListing);
       fs::create_directories(b.path() / kListing);
     },
     0, {kRegistrationCannotOpen, kDescriptionCannotOpen}, {}},
    {"ListingThatIsADeviceOrAFifo",
     [](const TempDir& b) {
       fs::remove(b.path() / kListing);
       symlink("/dev/zero", b.path() / kListing);
       // A second area puts the device and the FIFO into one run. Both messages are expected, so
       // the failure in the first area must not keep the second from being tried.
       b.write("File_Areas", std::string(kAreas) + "AREABEGIN\nNAME Fifo\nDLPATH FILES\\FIFO\nAREAEND\n");
       fs::create_directories(b.path() / "FILES/FIFO");
       ::mkfifo((b.path() / "FILES/FIFO/FILES.BBS").c_str(), 0644);
     },
     0, {kRegistrationCannotOpen, "\ncan`t open files.bbs  in area Fifo"}, {}},
    {"ConfigurationFilesThatAreDirectoriesOrDevices",
     [](const TempDir& b) {
       fs::remove(b.path() / "tarvick.prm");
       fs::create_directories(b.path() / "tarvick.prm");
     },
     1, {"can't open config-file : tarvick.prm"}, {}},
    {"AreaFileThatIsADevice",
     [](const TempDir& b) {
       fs::remove(b.path() / "File_Areas");
       symlink("/dev/zero", b.path() / "File_Areas");
     },
     1, {"can't open area-file : File_Areas"}, {}},

    // Files the run may not read.
    {"UnreadableListing", [](const TempDir& b) { fs::permissions(b.path() / kListing, fs::perms::none); }, 0,
     {kRegistrationCannotOpen, kDescriptionCannotOpen}, {}, {}, true},
    {"UnreadableParameterFile", [](const TempDir& b) { fs::permissions(b.path() / "tarvick.prm", fs::perms::none); },
     1, {"can't open config-file : tarvick.prm"}, {}, {}, true},
    {"UnreadableAreaFile", [](const TempDir& b) { fs::permissions(b.path() / "File_Areas", fs::perms::none); }, 1,
     {"can't open area-file : File_Areas"}, {}, {}, true},
    {"DownloadDirectoryThatCannotBeListed",
     // Its listing can still be opened by name, but no file can be found.
     [](const TempDir& b) { fs::permissions(b.path() / "FILES/AREA", fs::perms::owner_exec | fs::perms::others_exec); },
     0, {}, {}, {}, true},
    {"UnreadableListedFileIsStillRegistered",
     // The directory says what the filebase needs (size and date); reading
     // the file is the board's business.
     [](const TempDir& b) { fs::permissions(b.path() / "FILES/AREA/A.ZIP", fs::perms::none); }, 0, {},
     {{1, "A.ZIP", 1, "first file"}}, {}, true},
    {"FilebaseThatMayNotBeWritten",
     [](const TempDir& b) {
       testing::sqlite3(b.str(), "CREATE TABLE customers (name TEXT);");
       // Everyone may read the file and nobody may write it. The case is marked unreadable as
       // well, because root could write it whatever its mode and so has to run as another user.
       fs::permissions(b.path() / "filebase.db", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     1, {"\ncheck Areas ... can't open the filebase in the current directory\n"}, {}, {}, true, true},
};

// The name of a case becomes part of the test's name, so it must be unique and made of ASCII
// letters and digits only; GoogleTest rejects blanks and dashes.
INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& each) { return each.param.name; });

}  // namespace
}  // namespace tarvick
