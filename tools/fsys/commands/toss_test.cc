// fsys toss on a board of two echo areas and one without a tag: the pairs
// it takes in, the ones it sends to bad and why, the ones that wait, and a
// run that takes up where a killed one stopped.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"
#include "sums/content_sums.h"
#include "support/archive_maker.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

namespace fs = std::filesystem;
using testing::runTool;

// Eight upper-case hex digits padded with zeros, as a Crc line carries them; the ninth byte of the
// buffer holds the terminating NUL.
std::string crcOf(const std::string& bytes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lX",
                ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return text;
}

// A TIC as a nodelist hatcher writes it, for `payload` under `file`.
std::string ticFor(const std::string& area, const std::string& file, const std::string& payload,
                   const std::string& extra = "") {
  return "Area " + area + "\r\nOrigin 2:2/0\r\nFrom 2:5020/1\r\nFile " + file + "\r\nDesc Short text\r\n" +
         "Ldesc The long text,\r\nLdesc   over two lines.\r\nSize " + std::to_string(payload.size()) +
         "\r\nCrc " + crcOf(payload) + "\r\nPath 2:2/0 1704122496\r\nSeenby 2:2/0\r\nPw Secret\r\n" + extra;
}

// Fixture with a whole filebase in a temporary directory: records, area list, parameter file,
// listings, inbound directory and passwords. A test drops files into inbound, calls toss() and
// then looks at the output, the records and the files on disk. Googletest builds a new fixture
// object for each test, so no test sees what another one changed.
class TossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These records must agree with the files and listings written below: size 5 is the length of
    // "old10", "old03" and "other", and the counters 3, 0 and 1 are those in the FILES.BBS lines.
    // NODEDIFF.Z10 is in two areas so that a test can see whether a toss keeps to its own.
    testing::writeFilebase(dir, {"FILES\\NODE", "FILES\\OTHER", "FILES\\PLAIN"},
                           {{"NODEDIFF.Z10", 1, 5, 3, 63581, 0, "Last week's"},
                            {"NODEDIFF.Z03", 1, 5, 0, 63581, 0, "The week before"},
                            {"NODEDIFF.Z10", 2, 5, 1, 63581, 0, "Another area's"}});
    // Areas are numbered by the order of their blocks, from 1: Nodelist is 1, Other 2, Plain 3.
    // The numbers in the expected output and in the record keys rest on this order.
    dir.write("File_Areas",
              "AREABEGIN\r\nNAME Nodelist\r\nDLPATH FILES\\NODE\r\nTAG NODEDIFF\r\nAREAEND\r\n"
              "AREABEGIN\r\nNAME Other\r\nDLPATH FILES\\OTHER\r\nTAG OTHER\r\nAREAEND\r\n"
              "AREABEGIN\r\nNAME Plain\r\nDLPATH FILES\\PLAIN\r\nAREAEND\r\n");
    // Columns count from 1. In "NODEDIFF.Z10 [  3] Last week's" the name fills 1 to 12, the
    // counter with its brackets 14 to 18, and the text begins at 20. The listings below have to
    // keep to this, or toss leaves them alone.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n"
                             "FDESCCONT 14\n");
    dir.write("FILES/NODE/NODEDIFF.Z10", "old10");
    dir.write("FILES/NODE/NODEDIFF.Z03", "old03");
    // Besides its two entries the listing has a heading, a comment line and a closing Ctrl-Z, so
    // that an edit can be checked for keeping what is not an entry, and for putting new lines
    // before the Ctrl-Z.
    dir.write("FILES/NODE/FILES.BBS",
              "=== Nodelist ===\r\n"
              "NODEDIFF.Z10 [  3] Last week's\r\n"
              "NODEDIFF.Z03 [  0] The week before\r\n"
              "; the sysop's own line\r\n"
              "\x1a");
    dir.write("FILES/OTHER/NODEDIFF.Z10", "other");
    dir.write("FILES/OTHER/FILES.BBS", "NODEDIFF.Z10 [  1] Another area's\r\n");
    dir.directory("FILES/PLAIN");
    dir.directory("inbound");
    // The password is in upper case here and in mixed case in ticFor's Pw line; the pairs that
    // toss well thereby show that case does not matter in the comparison.
    dir.write("passwords", "# links\n2:5020/1 SECRET\n");
  }

  // Runs the tool on the fixture's directory with password checking on. `args` land after the
  // command's name, so they are options of toss and not of fsys itself. A test that needs toss
  // without --passwords has to call runTool itself.
  testing::Run toss(std::vector<std::string> args = {}) {
    args.insert(args.begin(), {"-d", dir.str(), "toss", "--passwords", dir.at("passwords")});
    return runTool(args);
  }

  // All file records keyed by area number and exact name. A multimap, because a name registered
  // twice must show as a count of 2 instead of being folded into one. The reader is opened anew at
  // each call, so the result is the state the last run left. If the open fails, the expectation is
  // recorded and the map comes back empty.
  std::multimap<std::pair<std::int64_t, std::string>, fsys::FileRecord> records() {
    std::unique_ptr<fsys::FilebaseReader> reader;
    std::string message;
    EXPECT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
    std::multimap<std::pair<std::int64_t, std::string>, fsys::FileRecord> all;
    if (reader)
      reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
        // Both fields are dereferenced unchecked: each record in these filebases has to have an
        // area and a name.
        all.emplace(std::pair(*f.area, *f.name), f);
        return true;
      });
    return all;
  }

  // The file's bytes unchanged, CR LF and Ctrl-Z included. A missing file reads as an empty
  // string, so a test that must tell the two apart asks exists() as well.
  std::string read(const std::string& relative) {
    std::ifstream in(dir.at(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  bool exists(const std::string& relative) { return fs::exists(dir.at(relative)); }

  tarvick::testing::TempDir dir;
};

TEST_F(TossTest, AGoodPairIsMovedRegisteredListedAndItsTicRemoved) {
  const std::string payload = "the differences of day 17";
  // Neither the payload's name on disk nor the Area tag has the case used elsewhere; the file must
  // still be found, and be stored under the spelling of the File line.
  dir.write("inbound/nodediff.z17", payload);  // the mailer's lower case
  dir.write("inbound/ABC00001.TIC", ticFor("nodediff", "NODEDIFF.Z17", payload));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Tab-separated: TIC, result, area number and name, file, remark. With no remark the last tab
  // still stands.
  EXPECT_EQ(run.out, "ABC00001.TIC\ttossed\t1 Nodelist\tNODEDIFF.Z17\t\n");
  EXPECT_EQ(run.err, "fsys toss: tossed 1 of 1 TIC; 0 bad, 0 waiting\n");
  EXPECT_FALSE(exists("inbound/ABC00001.TIC"));
  EXPECT_FALSE(exists("inbound/nodediff.z17"));
  EXPECT_EQ(read("FILES/NODE/NODEDIFF.Z17"), payload);
  auto all = records();
  // An assertion and not an expectation, since the next line dereferences what find() returns.
  // `record` refers into `all`, which is why the map is held in a variable.
  ASSERT_EQ(all.count({1, "NODEDIFF.Z17"}), 1u);
  const fsys::FileRecord& record = all.find({1, "NODEDIFF.Z17"})->second;
  EXPECT_EQ(record.size, static_cast<std::int64_t>(payload.size()));
  EXPECT_EQ(record.downloads, 0);
  // The uploader comes from the Origin line, not from the From line of the link that passed the
  // file on.
  EXPECT_EQ(record.uploader, "2:2/0");
  EXPECT_EQ(record.pathIndex, 0);
  // The Ldesc lines, not Desc, reflowed as the import stores a listing's text.
  EXPECT_EQ(record.description, "The long text, over two lines.");
  // The line goes before the Ctrl-Z, in the listing's columns; every other line stays.
  EXPECT_EQ(read("FILES/NODE/FILES.BBS"),
            "=== Nodelist ===\r\n"
            "NODEDIFF.Z10 [  3] Last week's\r\n"
            "NODEDIFF.Z03 [  0] The week before\r\n"
            "; the sysop's own line\r\n"
            "NODEDIFF.Z17 [  0] The long text, over two lines.\r\n"
            "\x1a");
  EXPECT_TRUE(exists("FILES/NODE/FILES.BBS.bak")) << "the old listing is kept";
  // Its sums are stored as fsys sum stores them: the CRC-32 the TIC named.
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  std::optional<fsys::FileSums> sums;
  // Two questions kept apart: whether the lookup itself worked, and whether it found sums for this
  // record.
  ASSERT_TRUE(reader->sumsOf(*record.id, sums));
  ASSERT_TRUE(sums.has_value()) << "the tossed file is summed";
  EXPECT_EQ(sums->crc32, sumBytes(payload).crc32);
  EXPECT_EQ(sums->sha256, sumBytes(payload).sha256);
  EXPECT_EQ(sums->size, static_cast<std::int64_t>(payload.size()));
}

// An area with a PARAMS line of its own gets its entry in its own columns,
// as the import reads that listing.
TEST_F(TossTest, AnAreaWithItsOwnParameterFileGetsItsEntryInItsColumns) {
  dir.write("File_Areas",
            "AREABEGIN\r\nNAME Nodelist\r\nDLPATH FILES\\NODE\r\nTAG NODEDIFF\r\nAREAEND\r\n"
            "AREABEGIN\r\nNAME Other\r\nDLPATH FILES\\OTHER\r\nTAG OTHER\r\nPARAMS other.prm\r\nAREAEND\r\n"
            "AREABEGIN\r\nNAME Plain\r\nDLPATH FILES\\PLAIN\r\nAREAEND\r\n");
  // Name in columns 1 to 14, a counter of length 0, that is none, and text from column 16.
  // OTHER.Z17 has 9 characters, so 6 blanks follow it in the expected line.
  dir.write("other.prm", "FILENAMESTART 1\r\nFILENAMELEN 14\r\nDLCOUNTERSTART 0\r\nDLCOUNTERLEN 0\r\nFDESCSTART 16\r\n");
  // The fixture's listing for this area has a counter column, which other.prm does not describe,
  // so it is written again in the new columns.
  dir.write("FILES/OTHER/FILES.BBS", "NODEDIFF.Z10   Another area's\r\n");
  testing::writtenBeforeTheImport(dir, "FILES/OTHER/FILES.BBS");
  const std::string payload = "another echo's file";
  dir.write("inbound/OTHER.Z17", payload);
  dir.write("inbound/ABC00002.TIC", ticFor("other", "OTHER.Z17", payload));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(read("FILES/OTHER/FILES.BBS"),
            "NODEDIFF.Z10   Another area's\r\n"
            "OTHER.Z17      The long text, over two lines.\r\n");
}

// The pattern NODEDIFF.* matches both old files of area 1, the file of area 2 and also the
// incoming file itself. The first two must go from the records, the disk and the listing; the
// other two must stay.
TEST_F(TossTest, ReplacesRemovesOnlyInTheTicsOwnArea) {
  const std::string payload = "day 17";
  dir.write("inbound/NODEDIFF.Z17", payload);
  dir.write("inbound/A.TIC", ticFor("NODEDIFF", "NODEDIFF.Z17", payload, "Replaces NODEDIFF.*\r\n"));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "A.TIC\ttossed\t1 Nodelist\tNODEDIFF.Z17\treplaced NODEDIFF.Z10, NODEDIFF.Z03\n");
  auto all = records();
  EXPECT_EQ(all.count({1, "NODEDIFF.Z10"}), 0u);
  EXPECT_EQ(all.count({1, "NODEDIFF.Z03"}), 0u);
  EXPECT_EQ(all.count({1, "NODEDIFF.Z17"}), 1u);
  EXPECT_EQ(all.count({2, "NODEDIFF.Z10"}), 1u) << "another area's file of that name stays";
  EXPECT_FALSE(exists("FILES/NODE/NODEDIFF.Z10"));
  EXPECT_FALSE(exists("FILES/NODE/NODEDIFF.Z03"));
  EXPECT_EQ(read("FILES/OTHER/NODEDIFF.Z10"), "other");
  EXPECT_EQ(read("FILES/OTHER/FILES.BBS"), "NODEDIFF.Z10 [  1] Another area's\r\n");
  // Just the two replaced entries are gone; heading, comment line and Ctrl-Z keep their places
  // around the new line.
  EXPECT_EQ(read("FILES/NODE/FILES.BBS"),
            "=== Nodelist ===\r\n"
            "; the sysop's own line\r\n"
            "NODEDIFF.Z17 [  0] The long text, over two lines.\r\n"
            "\x1a");

  // --no-replace keeps them.
  dir.write("inbound/NODEDIFF.Z24", "day 24");
  // After the first half the area holds NODEDIFF.Z17, which this pattern matches too, so it would
  // be removed here but for the option.
  dir.write("inbound/B.TIC", ticFor("NODEDIFF", "NODEDIFF.Z24", "day 24", "Replaces NODEDIFF.*\r\n"));
  run = toss({"--no-replace"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(records().count({1, "NODEDIFF.Z17"}), 1u);
  EXPECT_TRUE(exists("FILES/NODE/NODEDIFF.Z17"));
}

// Three pairs for one area in a single run. The names have different lengths, which also tests the
// padding of the name column.
TEST_F(TossTest, ManyFilesOfOneAreaEditItsListingOnce) {
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"}) {
    dir.write(std::string("inbound/") + name, name);
    dir.write(std::string("inbound/") + name + ".TIC", ticFor("NODEDIFF", name, name));
  }
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(exists("FILES/NODE/FILES.BBS.bak"));
  // A second edit would find the first backup's name taken and add a numbered one, so the missing
  // .bak.1 shows that the three entries were written together.
  EXPECT_FALSE(exists("FILES/NODE/FILES.BBS.bak.1")) << "one edit, one backup";
  const std::string listing = read("FILES/NODE/FILES.BBS");
  // Each name is padded to the 12 columns, then a blank and the counter: ONE.ZIP has 7 characters
  // and gets 5 blanks, THREE.ZIP has 9 and gets 3. A name of more than 12 would make the unsigned
  // subtraction wrap.
  for (const char* name : {"ONE.ZIP", "TWO.ZIP", "THREE.ZIP"})
    EXPECT_NE(listing.find(std::string(name) + std::string(12 - std::strlen(name), ' ') + " [  0]"), std::string::npos)
        << listing;
}

// One TIC that toss must refuse. The last two members have defaults, so most cases leave them off;
// to set followsTic a case has to give `file` too, as the members are filled in order.
struct BadCase {
  const char* name;
  std::string tic;      // the TIC's bytes
  std::string payload;  // written into the inbound directory as `file`; empty: none
  // Looked for as a part of the output and of the reason file's first line, so a case may leave
  // out a changing piece such as the CRC found.
  const char* reason;
  std::string file = "F.ZIP";
  bool followsTic = true;  // the TIC names it, so it goes to bad along
};

// Googletest finds this by argument-dependent lookup and prints the case's name in a failure, in
// place of a dump of the struct.
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

// TossTest is a plain fixture, so the parameter is mixed in here and the unparameterized tests can
// go on using the same base.
class TossBadCases : public TossTest, public ::testing::WithParamInterface<BadCase> {};

// 13 bytes long; the expected text of the "bad size" case names that number, so the two change
// together.
const std::string kPay = "payload bytes";

// Drops the first line in which `line` is found, up to and with its newline, and returns the TIC
// as it was if there is none. The search is case-sensitive, so "Desc " does not hit "Ldesc ". One
// call takes one line: a TIC with two Ldesc lines needs two calls.
std::string without(std::string tic, const std::string& line) {
  const std::size_t at = tic.find(line);
  return at == std::string::npos ? tic : tic.erase(at, tic.find('\n', at) + 1 - at);
}

// Puts `by` in place of the whole line that begins with `line`: "Size " and "Size 99\r\n" turn
// "Size 13\r\n" into "Size 99\r\n". `by` has to bring its own line end. The line must be there,
// since std::string::replace throws when the search gives npos.
std::string replaced(std::string tic, const std::string& line, const std::string& by) {
  return tic.replace(tic.find(line), tic.find('\n', tic.find(line)) + 1 - tic.find(line), by);
}

// Each case gets a fresh filebase and one TIC, X.TIC. It checks the report, that nothing was
// registered, and that TIC, payload and reason file ended up where the case says.
TEST_P(TossBadCases, GoToBadWithTheirReason) {
  const BadCase& c = GetParam();
  // The second tag, in another case, to stand for two areas with one tag.
  dir.write("File_Areas", read("File_Areas") + "AREABEGIN\r\nNAME Twin\r\nDLPATH FILES\\PLAIN\r\nTAG other\r\nAREAEND\r\n");
  if (!c.payload.empty()) dir.write("inbound/" + c.file, c.payload);
  dir.write("inbound/X.TIC", c.tic);
  // Taken before the run so that the count afterwards can be compared; a refused TIC may neither
  // add a record nor remove one.
  const auto before = records();
  testing::Run run = toss();
  // 3 is the exit code of a run that worked but left something not done, as against 2 for a wrong
  // command line.
  EXPECT_EQ(run.exitCode, 3) << run.err;
  EXPECT_NE(run.out.find(std::string("X.TIC\tbad\t")), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
  EXPECT_EQ(records().size(), before.size());
  // The TIC, its file and the reason beside them.
  EXPECT_FALSE(exists("inbound/X.TIC"));
  EXPECT_TRUE(exists("inbound/bad/X.TIC"));
  // The TIC is moved byte for byte, even when it could not be parsed, so it can be corrected and
  // put back.
  EXPECT_EQ(read("inbound/bad/X.TIC"), c.tic);
  const std::string reason = read("inbound/bad/X.TIC.reason");
  // The reason is the first line of its file; the TIC's name follows on a line of its own.
  EXPECT_NE(reason.substr(0, reason.find('\n')).find(c.reason), std::string::npos) << reason;
  EXPECT_NE(reason.find("\nTIC X.TIC\n"), std::string::npos) << reason;
  if (!c.payload.empty()) {
    // Nothing that came in is deleted: what the TIC does not name stays.
    EXPECT_EQ(exists("inbound/" + c.file), !c.followsTic);
    EXPECT_EQ(exists("inbound/bad/" + c.file), c.followsTic);
    EXPECT_EQ(read(c.followsTic ? "inbound/bad/" + c.file : "inbound/" + c.file), c.payload);
  }
  EXPECT_FALSE(exists("FILES/NODE/F.ZIP"));
}

// The cases start from ticFor's TIC and change what they are about; Size and Crc otherwise fit the
// payload, so the intended check is the one that fails. In the over-long line "Ldesc " and 300 x
// make 306 characters. LONGNAME1234.ZIP has 16 characters and no payload: it goes to bad at once
// instead of waiting, as its name could not be taken anyway. "new10" is as long as "old10", so
// only the CRC tells those two apart.
INSTANTIATE_TEST_SUITE_P(
    Tics, TossBadCases,
    ::testing::Values(
        BadCase{"bad CRC", replaced(ticFor("NODEDIFF", "F.ZIP", kPay), "Crc ", "Crc 00000001\r\n"), kPay,
                "the CRC-32 of F.ZIP is "},
        BadCase{"bad size", replaced(ticFor("NODEDIFF", "F.ZIP", kPay), "Size ", "Size 99\r\n"), kPay,
                "F.ZIP is 13 bytes, the TIC says 99"},
        BadCase{"unknown tag", ticFor("NOSUCH", "F.ZIP", kPay), kPay,
                "no area carries the echo NOSUCH (no TAG line names it)"},
        BadCase{"two areas with one tag", ticFor("OTHER", "F.ZIP", kPay), kPay,
                "areas 2 Other and 4 Twin both carry the echo OTHER"},
        BadCase{"wrong password", replaced(ticFor("NODEDIFF", "F.ZIP", kPay), "Pw ", "Pw guess\r\n"), kPay,
                "the password is not the one agreed with 2:5020/1"},
        BadCase{"no password", without(ticFor("NODEDIFF", "F.ZIP", kPay), "Pw "), kPay,
                "no Pw line, and 2:5020/1 has a password"},
        BadCase{"unknown sender", replaced(ticFor("NODEDIFF", "F.ZIP", kPay), "From ", "From 2:5020/2\r\n"), kPay,
                "the sender 2:5020/2 is not in the passwords file"},
        BadCase{"no sender", without(ticFor("NODEDIFF", "F.ZIP", kPay), "From "), kPay,
                "no From line, and passwords are checked"},
        BadCase{"a path in File", ticFor("NODEDIFF", "../F.ZIP", kPay), kPay,
                "File ../F.ZIP cannot be taken: it holds a directory separator", "F.ZIP", false},
        BadCase{"a control character in File", ticFor("NODEDIFF", "F\x01.ZIP", kPay), kPay,
                "cannot be taken: it holds a control character", "F.ZIP", false},
        BadCase{"an over-long line", ticFor("NODEDIFF", "F.ZIP", kPay, "Ldesc " + std::string(300, 'x') + "\r\n"),
                kPay, "the TIC: line 13 is 306 characters long, more than the 255 a TIC line holds"},
        BadCase{"missing Crc", without(ticFor("NODEDIFF", "F.ZIP", kPay), "Crc "), kPay,
                "the TIC: no Crc line, which every TIC needs"},
        BadCase{"a name longer than the name column",
                ticFor("NODEDIFF", "LONGNAME1234.ZIP", kPay), "",
                "LONGNAME1234.ZIP cannot be a file of the area: it is longer than the listing's name column "
                "(FILENAMELEN 12)"},
        BadCase{"a name the import passes over", ticFor("NODEDIFF", ".HIDDEN", kPay), kPay,
                ".HIDDEN cannot be a file of the area: it begins with a dot, and the import's search passes such a "
                "file over",
                ".HIDDEN"},
        BadCase{"a duplicate", ticFor("NODEDIFF", "NODEDIFF.Z10", "old10"), "old10",
                "duplicate: the area holds NODEDIFF.Z10 with the same CRC-32 and size", "NODEDIFF.Z10"},
        BadCase{"a same-named different file", ticFor("NODEDIFF", "nodediff.z10", "new10"), "new10",
                "the area holds another file named NODEDIFF.Z10 (other content), and Replaces does not name it",
                "NODEDIFF.Z10"}),
    tarvick::testing::CaseNamer{});

// The duplicate's and the same-named file's payload lies in the inbound
// directory under their own names: they go to bad too, the area's file stays.
TEST_F(TossTest, ADuplicateAndASameNamedFileGoToBadWithTheirFiles) {
  dir.write("inbound/NODEDIFF.Z10", "old10");
  // Size and CRC are those of the area's own file, which makes this a duplicate, and no Replaces
  // line could allow it.
  dir.write("inbound/DUP.TIC", ticFor("NODEDIFF", "NODEDIFF.Z10", "old10"));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(read("inbound/bad/NODEDIFF.Z10"), "old10");
  EXPECT_EQ(read("FILES/NODE/NODEDIFF.Z10"), "old10");
  EXPECT_EQ(records().count({1, "NODEDIFF.Z10"}), 1u);

  // Replaces that names it takes the new content in place of the old record.
  dir.write("inbound/NODEDIFF.Z10", "new10");
  // Same name and other content again, but now Replaces names the area's file, so it is
  // overwritten where the same pair without that line goes to bad.
  dir.write("inbound/NEW.TIC", ticFor("NODEDIFF", "NODEDIFF.Z10", "new10", "Replaces NODEDIFF.Z10\r\n"));
  run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(read("FILES/NODE/NODEDIFF.Z10"), "new10");
  auto all = records();
  // Exactly one: the old record is gone and the new one did not come on top of it.
  ASSERT_EQ(all.count({1, "NODEDIFF.Z10"}), 1u);
  EXPECT_EQ(all.find({1, "NODEDIFF.Z10"})->second.description, "The long text, over two lines.");
  EXPECT_EQ(read("FILES/NODE/FILES.BBS").find("Last week's"), std::string::npos);
  // A second bad TIC of the same name goes beside the first.
  dir.write("inbound/DUP.TIC", "Area NODEDIFF\r\n");
  toss();
  EXPECT_TRUE(exists("inbound/bad/DUP.TIC.1"));
  EXPECT_TRUE(exists("inbound/bad/DUP.TIC.1.reason"));
}

// A listing the parameter file's columns do not fit is left as it is, as
// listing --in-place leaves it: the file is registered, said unlisted.
TEST_F(TossTest, AListingTheColumnsDoNotFitIsLeftAsItIs) {
  const std::string misfit = "NODEDIFF.Z10    3  Last week's\r\nNODEDIFF.Z03    0  The week before\r\n";
  dir.write("FILES/NODE/FILES.BBS", misfit);
  dir.write("inbound/NEW.ZIP", "new");
  dir.write("inbound/NEW.TIC", ticFor("NODEDIFF", "NEW.ZIP", "new"));
  testing::Run run = toss();
  // Exit code 3 though the TIC was tossed: the standard output reports the TIC as done, and the
  // listing's trouble is told on standard error.
  EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
  EXPECT_EQ(run.out, "NEW.TIC\ttossed\t1 Nodelist\tNEW.ZIP\t\n");
  EXPECT_NE(run.err.find("fsys: area 1 Nodelist: " + dir.at("FILES/NODE/FILES.BBS") + ": the columns of "),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("its new files are registered but not listed"), std::string::npos) << run.err;
  EXPECT_EQ(read("FILES/NODE/FILES.BBS"), misfit);
  EXPECT_EQ(records().count({1, "NEW.ZIP"}), 1u);
  // The TIC goes all the same, so a later run does not take the file up again in order to list it.
  EXPECT_FALSE(exists("inbound/NEW.TIC"));
}

TEST_F(TossTest, ATicWaitsForItsFileThenGoesToBad) {
  const std::string payload = "arrives late";
  dir.write("inbound/LATE.TIC", ticFor("NODEDIFF", "LATE.ZIP", payload));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 3);
  // Waiting is reported with exit code 3 too, and the TIC stays in place so that the next run can
  // try again.
  EXPECT_EQ(run.out, "LATE.TIC\twaiting\t1 Nodelist\tLATE.ZIP\tno LATE.ZIP in the inbound directory yet\n");
  EXPECT_TRUE(exists("inbound/LATE.TIC"));
  dir.write("inbound/LATE.ZIP", payload);
  run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(records().count({1, "LATE.ZIP"}), 1u);

  // One whose file never comes, after --hold hours from the TIC's time.
  dir.write("inbound/NEVER.TIC", ticFor("NODEDIFF", "NEVER.ZIP", payload));
  // The access time is left alone and the modification time set 3 hours, 10800 seconds, back. That
  // lies between the 2 hours given below and the default of 48, so the same TIC waits in one run
  // and is given up in the next. It has to come after the write, which sets the time to now.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3 * 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.at("inbound/NEVER.TIC").c_str(), times, 0), 0);
  EXPECT_EQ(toss().exitCode, 3);
  EXPECT_TRUE(exists("inbound/NEVER.TIC")) << "48 hours by default";
  run = toss({"--hold", "2"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.out.find("NEVER.TIC\tbad\t1 Nodelist\tNEVER.ZIP\tthe file never arrived: no NEVER.ZIP in the "
                         "inbound directory within 2 hours of the TIC"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(exists("inbound/bad/NEVER.TIC"));
}

TEST_F(TossTest, ADryRunReportsTheSameAndChangesNothing) {
  dir.write("inbound/NODEDIFF.Z17", "day 17");
  dir.write("inbound/A.TIC", ticFor("NODEDIFF", "NODEDIFF.Z17", "day 17", "Replaces NODEDIFF.*\r\n"));
  // One TIC that would be tossed and one that would be bad, so that the dry run has both outcomes
  // to report and its exit code is the real run's 3.
  dir.write("inbound/B.TIC", ticFor("NOSUCH", "B.ZIP", "b"));
  const std::string listing = read("FILES/NODE/FILES.BBS");
  testing::Run dry = toss({"--dry-run"});
  EXPECT_EQ(dry.exitCode, 3);
  EXPECT_EQ(dry.err, "fsys toss --dry-run: would toss 1 of 2 TICs; 1 bad, 0 waiting; nothing was changed\n");
  EXPECT_TRUE(exists("inbound/A.TIC"));
  EXPECT_TRUE(exists("inbound/B.TIC"));
  EXPECT_FALSE(exists("inbound/bad"));
  EXPECT_EQ(read("FILES/NODE/FILES.BBS"), listing);
  EXPECT_EQ(records().size(), 3u);
  testing::Run real = toss();
  // Compared on standard output alone; the summary on standard error is worded differently for a
  // dry run.
  EXPECT_EQ(real.out, dry.out);
}

TEST_F(TossTest, JsonAndUsage) {
  dir.write("inbound/NODEDIFF.Z17", "day 17");
  dir.write("inbound/A.TIC", ticFor("NODEDIFF", "NODEDIFF.Z17", "day 17", "Replaces NODEDIFF.Z03\r\n"));
  testing::Run run = toss({"--format", "json"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Bad JSON throws here, which googletest reports as a failure. On this non-const document a
  // missing key reads as null, so the comparisons below fail without throwing.
  nlohmann::json doc = nlohmann::json::parse(run.out);
  EXPECT_EQ(doc["tossed"], 1);
  EXPECT_EQ(doc["tics"][0]["result"], "tossed");
  EXPECT_EQ(doc["tics"][0]["area"], 1);
  EXPECT_EQ(doc["tics"][0]["echo"], "NODEDIFF");
  EXPECT_EQ(doc["tics"][0]["replaced"], nlohmann::json::array({"NODEDIFF.Z03"}));

  // Neither --passwords nor --insecure: refused before anything is read.
  testing::Run refused = runTool({"-d", dir.str(), "toss"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("--passwords FILE"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--insecure"), std::string::npos) << refused.err;
  // --insecure takes a TIC from anyone.
  dir.write("inbound/ANY.ZIP", "any");
  // Without its Pw line this TIC would go to bad under --passwords, so exit code 0 shows that the
  // check is off.
  dir.write("inbound/ANY.TIC", without(ticFor("NODEDIFF", "ANY.ZIP", "any"), "Pw "));
  EXPECT_EQ(runTool({"-d", dir.str(), "toss", "--insecure"}).exitCode, 0);
  // Nothing in the inbound directory: done.
  run = toss();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "");
}

// --descriptions: the archive's FILE_ID.DIZ first (diz,tic), or only
// where the TIC has no description (tic,diz).
TEST_F(TossTest, TheArchivesDescriptionBeforeOrAfterTheTics) {
  const std::string described = tarvick::testing::makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", "From the DIZ\r\n"}});
  dir.write("inbound/A.ZIP", described);
  dir.write("inbound/A.TIC", ticFor("NODEDIFF", "A.ZIP", described));
  dir.write("inbound/B.ZIP", described);
  // Takes out Desc and both Ldesc lines, one per call, so that the TIC has no text left and the
  // archive's is the one to use.
  dir.write("inbound/B.TIC", without(without(without(ticFor("NODEDIFF", "B.ZIP", described), "Desc "), "Ldesc "),
                                     "Ldesc "));
  testing::Run run = toss({"--descriptions", "tic,diz"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  auto all = records();
  EXPECT_EQ(all.find({1, "A.ZIP"})->second.description, "The long text, over two lines.");
  EXPECT_EQ(all.find({1, "B.ZIP"})->second.description, "From the DIZ");

  dir.write("inbound/C.ZIP", described);
  dir.write("inbound/C.TIC", ticFor("NODEDIFF", "C.ZIP", described));
  run = toss({"--descriptions", "diz,tic"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The temporary map lives until the end of the whole expression, so the iterator into it is
  // still good here.
  EXPECT_EQ(records().find({1, "C.ZIP"})->second.description, "From the DIZ");

  // One source alone, the same one twice, and a word that is no source: the option wants both
  // names, each once.
  for (const char* refused : {"diz", "tic,tic", "tic,none"}) {
    testing::Run bad = toss({"--descriptions", refused});
    EXPECT_EQ(bad.exitCode, 2) << refused;
  }
}

TEST_F(TossTest, TheLongNameWhereTheNameColumnTakesIt) {
  // The name column grows from 12 to 24, and counter and text move right by the same 12, from 14
  // to 26 and from 20 to 32.
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 24\nDLCOUNTERSTART 26\nDLCOUNTERLEN 5\nFDESCSTART 32\n");
  fs::remove(dir.at("FILES/NODE/FILES.BBS"));  // written in the old columns
  dir.write("inbound/SUNSET~1.JPG", "pixels");
  // The payload arrives under the short name in File, while Lfile gives the long one.
  // Sunset_Harbour.jpg has 18 characters and fits the 24, so the file is stored and registered
  // under it.
  dir.write("inbound/A.TIC", ticFor("NODEDIFF", "SUNSET~1.JPG", "pixels", "Lfile Sunset_Harbour.jpg\r\n"));
  dir.write("inbound/OVERLO~1.JPG", "more pixels");
  dir.write("inbound/B.TIC",
            ticFor("NODEDIFF", "OVERLO~1.JPG", "more pixels", "Lfile A_name_too_long_for_24.jpg\r\n"));
  dir.write("inbound/BLANKS~1.JPG", "blank");
  dir.write("inbound/C.TIC", ticFor("NODEDIFF", "BLANKS~1.JPG", "blank", "Lfile With blanks.jpg\r\n"));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  auto all = records();
  EXPECT_EQ(all.count({1, "Sunset_Harbour.jpg"}), 1u);
  EXPECT_EQ(all.count({1, "OVERLO~1.JPG"}), 1u);
  EXPECT_EQ(all.count({1, "BLANKS~1.JPG"}), 1u);
  EXPECT_EQ(read("FILES/NODE/Sunset_Harbour.jpg"), "pixels");
}

// A killed run leaves the file in the area, maybe registered, maybe
// listed, with its TIC still in the inbound directory: the next run ends
// with it there once, registered and listed, and the TIC gone.
TEST_F(TossTest, ARunTakesUpWhereAKilledOneStopped) {
  const std::string payload = "moved, then killed";
  // Moved, not registered.
  dir.write("FILES/NODE/MOVED.ZIP", payload);
  // Nothing lies in inbound for this TIC. Toss must not wait for the file, but find it in the area
  // with the right size and CRC.
  dir.write("inbound/MOVED.TIC", ticFor("NODEDIFF", "MOVED.ZIP", payload));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "MOVED.TIC\ttossed\t1 Nodelist\tMOVED.ZIP\ttaken up after an interrupted run\n");
  EXPECT_EQ(records().count({1, "MOVED.ZIP"}), 1u);
  EXPECT_NE(read("FILES/NODE/FILES.BBS").find("MOVED.ZIP    [  0] The long text"), std::string::npos);
  EXPECT_FALSE(exists("inbound/MOVED.TIC"));

  // Registered and listed, the TIC left: registered once still.
  dir.write("inbound/MOVED.TIC", ticFor("NODEDIFF", "MOVED.ZIP", payload));
  const std::string listing = read("FILES/NODE/FILES.BBS");
  run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(records().count({1, "MOVED.ZIP"}), 1u);
  // Unchanged to the byte, so no second entry was added for the file.
  EXPECT_EQ(read("FILES/NODE/FILES.BBS"), listing);
  EXPECT_FALSE(exists("inbound/MOVED.TIC"));

  // The note of what a toss replaced, left by a run killed after it
  // removed the TIC, goes; a note whose TIC is there stays for it.
  dir.write("inbound/.GONE.TIC.replaced", "NODEDIFF.Z03\n");
  dir.write("inbound/.WAITS.TIC.replaced", "NODEDIFF.Z03\n");
  dir.write("inbound/WAITS.TIC", ticFor("NODEDIFF", "WAITS.ZIP", "not yet"));
  toss();
  EXPECT_FALSE(exists("inbound/.GONE.TIC.replaced"));
  EXPECT_TRUE(exists("inbound/.WAITS.TIC.replaced"));
  EXPECT_TRUE(exists("FILES/NODE/NODEDIFF.Z03")) << "a waiting TIC's note removes nothing";
  // Cleared away because the output of the last run below is compared as a whole, and a waiting
  // TIC would add a line to it.
  fs::remove(dir.at("inbound/WAITS.TIC"));
  fs::remove(dir.at("inbound/.WAITS.TIC.replaced"));

  // A move to bad killed after its reason file: the TIC follows it.
  dir.write("inbound/bad/HALF.TIC.reason", "no area carries the echo NOSUCH (no TAG line names it)\nTIC HALF.TIC\n");
  dir.write("inbound/HALF.TIC", ticFor("NOSUCH", "H.ZIP", "h"));
  dir.write("inbound/GOOD.ZIP", "good");  // and a run that has more to do
  dir.write("inbound/GOOD.TIC", ticFor("NODEDIFF", "GOOD.ZIP", "good"));
  run = toss();
  EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
  // The lines come in the order of the TICs' names, though HALF.TIC was written first. With no
  // area found, the area and file columns are empty but their tabs stay.
  EXPECT_EQ(run.out, "GOOD.TIC\ttossed\t1 Nodelist\tGOOD.ZIP\t\n"
                     "HALF.TIC\tbad\t\t\tno area carries the echo NOSUCH (no TAG line names it)\n");
  EXPECT_TRUE(exists("inbound/bad/HALF.TIC"));
  EXPECT_FALSE(exists("inbound/bad/HALF.TIC.1.reason"));
  EXPECT_FALSE(exists("inbound/HALF.TIC"));
}

// An area on another file system: the file is copied, synced and renamed
// there, and only then removed from the inbound directory.
TEST_F(TossTest, AnAreaOnAnotherFileSystem) {
  const fs::path shm = "/dev/shm";
  std::error_code error;
  struct stat here {}, there {};
  // A rename cannot cross file systems, so the test means something only if the two device numbers
  // differ. It is skipped where /dev/shm is missing or the temporary directory lies on that same
  // file system.
  if (!fs::is_directory(shm, error) || ::stat(dir.str().c_str(), &here) != 0 ||
      ::stat(shm.c_str(), &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no tmpfs at /dev/shm apart from the test's directory";
  // A writable array, because mkdtemp puts the name it chose in place of the six X.
  char templ[] = "/dev/shm/fsys-toss-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  const std::string area = templ;
  dir.write("File_Areas", "AREABEGIN\r\nNAME Nodelist\r\nDLPATH " + area + "\r\nTAG NODEDIFF\r\nAREAEND\r\n");
  const std::string payload(3 << 20, 'z');
  dir.write("inbound/BIG.ZIP", payload);
  dir.write("inbound/BIG.TIC", ticFor("NODEDIFF", "BIG.ZIP", payload));
  testing::Run run = toss();
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  // Opened directly, since read() looks below the fixture's directory and this area is outside it.
  std::ifstream in(area + "/BIG.ZIP", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), payload);
  EXPECT_FALSE(exists("inbound/BIG.ZIP"));
  std::size_t left = 0;
  // rfind with position 0 tests for the prefix, and each match adds 1.
  for (const auto& entry : fs::directory_iterator(area)) left += entry.path().filename().string().rfind(".fsys-toss", 0) == 0;
  EXPECT_EQ(left, 0u) << "no temporary file is left";
  // The fixture's directory does not contain this one, so it is removed by hand. The checks since
  // mkdtemp are expectations, which let the test run on to here when they fail.
  fs::remove_all(area, error);
}

}  // namespace
}  // namespace tarvick::fsys_tool
