#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "fsys/filebase_reader.h"
#include "fsys/fsys.h"
#include "fsys_tool_test_support.h"
#include "support/process.h"
#include "sums/content_sums.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first word of what a program prints about the file.
std::string firstWordOf(const std::vector<std::string>& argv) {
  tarvick::testing::ProcessResult r = tarvick::testing::runProcess(argv, ".");
  EXPECT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
  return r.out.substr(0, r.out.find_first_of(" \t\n"));
}

// The stored sums by name.
std::map<std::string, fsys::FileSums> storedSums(const tarvick::testing::TempDir& dir) {
  std::map<std::string, fsys::FileSums> all;
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  EXPECT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  if (!reader) return all;
  EXPECT_TRUE(reader->forEachFileWithSums(std::nullopt, [&](const fsys::FileRecord& f,
                                                            const std::optional<fsys::FileSums>& s) {
    if (s) all[*f.name] = *s;
    return true;
  }));
  return all;
}

// Sets the file's modification time to `seconds` since 1970 and
// `nanoseconds`.
void setTime(const std::string& path, time_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class SumCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES"},
                           {{"EMPTY.TXT", 1}, {"SMALL.TXT", 1}, {"BLOCKS.BIN", 1}, {"GAME.ZIP", 2}});
    dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
                            "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n");
    dir.write("FILES/UTIL/EMPTY.TXT", "");
    dir.write("FILES/UTIL/small.txt", "The quick brown fox jumps over the lazy dog");
    // Across the reader's blocks of a MiB, and not a whole number of them.
    std::string blocks;
    for (std::size_t i = 0; i < (std::size_t{3} << 20) + 17; ++i)
      blocks += static_cast<char>((i * 131 + i / 7) & 0xFF);
    dir.write("FILES/UTIL/BLOCKS.BIN", blocks);
    dir.write("FILES/GAMES/GAME.ZIP", "PK\x03\x04 a game");
  }
  void TearDown() override { setAfterReadHook({}); }

  std::string filebase() const { return fileBytes(dir.path() / "filebase.db"); }

  tarvick::testing::TempDir dir;
};

// What fsys stores is what sha256sum and crc32 (libarchive-zip-perl) say
// of the same files: the empty one, one read across several blocks, a
// name found in another letter case, and a sparse file of 4 GiB and more,
// past every 32-bit size.
TEST_F(SumCommandTest, TheSumsAreThoseOfSha256sumAndCrc32) {
  testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES"}, {{"SPARSE.IMG", 1}});
  const std::string sparse = dir.at("FILES/UTIL/SPARSE.IMG");
  {
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "end", 3, (std::int64_t{4} << 30) + 5), 3);
    ::close(fd);
  }
  testing::Run run = runTool({"-d", dir.str(), "sum", "--jobs", "3"});
  ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("fsys sum: summed 5 files"), std::string::npos) << run.out;
  const auto sums = storedSums(dir);
  const std::map<std::string, std::string> onDisk = {{"EMPTY.TXT", "FILES/UTIL/EMPTY.TXT"},
                                                     {"SMALL.TXT", "FILES/UTIL/small.txt"},
                                                     {"BLOCKS.BIN", "FILES/UTIL/BLOCKS.BIN"},
                                                     {"GAME.ZIP", "FILES/GAMES/GAME.ZIP"},
                                                     {"SPARSE.IMG", "FILES/UTIL/SPARSE.IMG"}};
  ASSERT_EQ(sums.size(), onDisk.size());
  for (const auto& [name, relative] : onDisk) {
    SCOPED_TRACE(name);
    const std::string path = dir.at(relative);
    ASSERT_TRUE(sums.count(name));
    const fsys::FileSums& s = sums.at(name);
    EXPECT_EQ(hexOf(s.sha256), firstWordOf({"/usr/bin/sha256sum", path}));
    EXPECT_EQ(crcText(s.crc32), firstWordOf({"/usr/bin/crc32", path}));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(s.size, info.st_size);
    EXPECT_EQ(s.mtimeNs, std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec);
  }
  EXPECT_EQ(sums.at("SPARSE.IMG").size, (std::int64_t{4} << 30) + 8);
  EXPECT_EQ(hexOf(sums.at("EMPTY.TXT").sha256), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// A second run stats every file and reads only those whose size or time
// changed; one whose content changed under the same size and time is
// seen by --verify alone, which names it, exit 3, and changes nothing.
TEST_F(SumCommandTest, ChangedSizeOrTimeIsSummedAgainAndRotIsSeenOnlyByVerify) {
  ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 0);
  const auto first = storedSums(dir);
  ASSERT_EQ(first.size(), 4u);

  testing::Run again = runTool({"-d", dir.str(), "sum"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find("summed 0 files (0 B), 4 unchanged"), std::string::npos) << again.out;
  EXPECT_EQ(storedSums(dir), first);

  // Longer; the same size with another time; the same size and time.
  dir.write("FILES/UTIL/small.txt", "The quick brown fox jumps over the lazy dog.");
  const std::string game = dir.at("FILES/GAMES/GAME.ZIP");
  dir.write("FILES/GAMES/GAME.ZIP", "PK\x03\x04 A GAME");
  setTime(game, 1700000000, 5);
  const std::string blocks = dir.at("FILES/UTIL/BLOCKS.BIN");
  struct stat before {};
  ASSERT_EQ(::stat(blocks.c_str(), &before), 0);
  {
    const int fd = ::open(blocks.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "\x55", 1, 2 << 20), 1);
    ::close(fd);
  }
  setTime(blocks, before.st_mtim.tv_sec, before.st_mtim.tv_nsec);

  testing::Run changed = runTool({"-d", dir.str(), "sum"});
  EXPECT_EQ(changed.exitCode, 0) << changed.err;
  EXPECT_NE(changed.out.find("summed 2 files"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("2 unchanged"), std::string::npos) << changed.out;
  const auto second = storedSums(dir);
  EXPECT_EQ(second.at("SMALL.TXT").size, 44);
  EXPECT_NE(second.at("SMALL.TXT").sha256, first.at("SMALL.TXT").sha256);
  EXPECT_EQ(second.at("GAME.ZIP").mtimeNs, 1700000000000000005);
  EXPECT_NE(second.at("GAME.ZIP").crc32, first.at("GAME.ZIP").crc32);
  EXPECT_EQ(second.at("BLOCKS.BIN"), first.at("BLOCKS.BIN")) << "a stat cannot see it";

  const std::string stored = filebase();
  testing::Run verify = runTool({"-d", dir.str(), "sum", "--verify", "--format", "tsv"});
  EXPECT_EQ(verify.exitCode, 3) << verify.err;
  EXPECT_EQ(verify.out.substr(0, verify.out.find('\t', verify.out.find('\t') + 1)), "rotten\t1") << verify.out;
  EXPECT_NE(verify.out.find("BLOCKS.BIN"), std::string::npos);
  EXPECT_EQ(verify.out.find("SMALL.TXT"), std::string::npos) << verify.out;
  EXPECT_EQ(std::count(verify.out.begin(), verify.out.end(), '\n'), 1) << verify.out;
  EXPECT_EQ(filebase(), stored) << "--verify changes nothing";

  // Changed since it was summed is no rot: said, not counted as one.
  dir.write("FILES/UTIL/EMPTY.TXT", "now something");
  testing::Run modified = runTool({"-d", dir.str(), "sum", "--verify"});
  EXPECT_EQ(modified.exitCode, 3);
  EXPECT_NE(modified.out.find("modified  1 Utilities  EMPTY.TXT"), std::string::npos) << modified.out;
  EXPECT_NE(modified.out.find("rotten  1 Utilities  BLOCKS.BIN"), std::string::npos) << modified.out;
  EXPECT_NE(modified.out.find("2 files as summed"), std::string::npos) << modified.out;
}

// Another program replaces a file between the last byte read and the
// look after it: its sums are of no file that is there, so they are not
// stored, the file is named and the run ends with 3; the next run sums
// the new file.
TEST_F(SumCommandTest, AFileReplacedWhileItIsReadIsNamedAndNotStored) {
  const std::string small = dir.at("FILES/UTIL/small.txt");
  for (const bool rename : {true, false}) {
    SCOPED_TRACE(rename ? "replaced by a rename" : "written to in place");
    dir.write("FILES/UTIL/small.txt", rename ? "a first fox" : "a second fox");
    const auto before = storedSums(dir);
    bool replaced = false;
    setAfterReadHook([&](const std::string& path) {
      if (path != small || replaced) return;
      replaced = true;
      if (rename) {
        dir.write("FILES/UTIL/small.new", "another fox");
        ASSERT_EQ(std::rename(dir.at("FILES/UTIL/small.new").c_str(), small.c_str()), 0);
      } else {
        std::ofstream(small, std::ios::app) << " and more";
      }
    });
    testing::Run run = runTool({"-d", dir.str(), "sum", "--format", "tsv"});
    setAfterReadHook({});
    EXPECT_TRUE(replaced);
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out.rfind("changed\t1\tSMALL.TXT\t", 0), 0u) << run.out;
    auto sums = storedSums(dir);
    EXPECT_EQ(sums.count("SMALL.TXT"), before.count("SMALL.TXT"));
    if (before.count("SMALL.TXT")) {
      EXPECT_EQ(sums.at("SMALL.TXT"), before.at("SMALL.TXT"));
    }
    EXPECT_EQ(sums.size(), rename ? 3u : 4u);
    ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 0);
    sums = storedSums(dir);
    ASSERT_TRUE(sums.count("SMALL.TXT"));
    EXPECT_EQ(sums.at("SMALL.TXT"), [&] {
      fsys::FileSums s = sumBytes(fileBytes(small));
      struct stat info {};
      ::stat(small.c_str(), &info);
      s.mtimeNs = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
      return s;
    }());
  }
}

TEST_F(SumCommandTest, OneAreaMissingFilesAndTheOtherFormats) {
  std::filesystem::remove(dir.at("FILES/GAMES/GAME.ZIP"));
  testing::Run games = runTool({"-d", dir.str(), "sum", "Games", "--format", "json"});
  EXPECT_EQ(games.exitCode, 3);
  EXPECT_NE(games.out.find("{\"status\":\"missing\",\"id\":4,\"area\":2,\"name\":\"GAME.ZIP\""), std::string::npos)
      << games.out;
  EXPECT_NE(games.out.find("\"summed\":0,"), std::string::npos) << games.out;
  EXPECT_NE(games.out.find("\"missing\":1,"), std::string::npos) << games.out;
  testing::Run util = runTool({"-d", dir.str(), "sum", "1", "--format", "json"});
  EXPECT_EQ(util.exitCode, 0) << util.err;
  EXPECT_EQ(util.out.rfind("{\"files\":[],\n\"summed\":3,", 0), 0u) << util.out;
  EXPECT_EQ(storedSums(dir).size(), 3u);

  testing::Run unknown = runTool({"-d", dir.str(), "sum", "9"});
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no area 9"), std::string::npos) << unknown.err;
  EXPECT_EQ(runTool({"-d", dir.str(), "sum", "--jobs", "0"}).exitCode, 2);
  EXPECT_EQ(runTool({"-d", dir.str(), "sum", "--format", "xml"}).exitCode, 2);
}

// prune --duplicates merges a doubled board's records and keeps one row of
// sums a file, the kept record's; a file changed since the first records
// were summed keeps the sums of its new content.
TEST_F(SumCommandTest, PruneKeepsTheSumsOfTheRecordsItKeeps) {
  ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 0);
  const auto first = storedSums(dir);
  dir.write("FILES/GAMES/GAME.ZIP", "PK\x03\x04 another game");
  testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\GAMES"},
                         {{"EMPTY.TXT", 1}, {"SMALL.TXT", 1}, {"BLOCKS.BIN", 1}, {"GAME.ZIP", 2}});
  ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 0);
  testing::Run prune = runTool({"-d", dir.str(), "prune", "--duplicates"});
  ASSERT_EQ(prune.exitCode, 0) << prune.err;
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  std::map<std::string, std::int64_t> ids;
  std::size_t records = 0;
  ASSERT_TRUE(reader->forEachFileWithSums(std::nullopt, [&](const fsys::FileRecord& f,
                                                            const std::optional<fsys::FileSums>& sums) {
    ++records;
    EXPECT_TRUE(sums) << *f.name;
    ids[*f.name] = *f.id;
    return true;
  }));
  EXPECT_EQ(records, 4u);
  EXPECT_EQ(ids["GAME.ZIP"], 4) << "merged into the oldest record";
  const auto kept = storedSums(dir);
  EXPECT_EQ(kept.at("SMALL.TXT"), first.at("SMALL.TXT"));
  EXPECT_NE(kept.at("GAME.ZIP"), first.at("GAME.ZIP")) << "the sums of its new content";
  EXPECT_EQ(kept.at("GAME.ZIP").sha256, sumBytes("PK\x03\x04 another game").sha256);
  std::int64_t files = 0, summed = 0;
  ASSERT_TRUE(reader->countSummed(std::nullopt, files, summed));
  EXPECT_EQ(summed, 4);
}

// On a terminal standard error carries a progress line (files done of
// all, bytes read, the rate, the time left), removed before the summary;
// in a pipe nothing but what the run found.
TEST_F(SumCommandTest, AProgressLineOnATerminalOnly) {
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "pipe");
    std::ostringstream out, err;
    Invocation invocation{out, err};
    invocation.errIsTerminal = terminal;
    const std::vector<std::string> args = {"fsys", "-d", dir.str(), "sum", "--verify"};
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    if (terminal) {
      ASSERT_EQ(runTool({"-d", dir.str(), "sum"}).exitCode, 0);
    }
    EXPECT_EQ(runFsys(static_cast<int>(argv.size()), argv.data(), invocation), 0);
    if (terminal) {
      EXPECT_NE(err.str().find("\rfsys: verify: 1 of 4 files, "), std::string::npos) << err.str();
      EXPECT_NE(err.str().find(" read"), std::string::npos) << err.str();
      EXPECT_EQ(err.str().substr(err.str().size() - 4), "\r\x1b[K") << "the line is removed";
    } else {
      EXPECT_EQ(err.str(), "");
    }
    EXPECT_NE(out.str().find("fsys sum --verify: 4 files as summed"), std::string::npos) << out.str();
  }
}

// An import that holds the filebase keeps fsys sum off from the start,
// with the import's own words, before a file is read.
TEST_F(SumCommandTest, ARunningImportHoldsItOff) {
  ASSERT_EQ(FSYSINIT(), 0);
  FSYSHANDLE h = 0;
  ASSERT_EQ(FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT), 0);
  bool read = false;
  setAfterReadHook([&](const std::string&) { read = true; });
  testing::Run run = runTool({"-d", dir.str(), "sum"});
  FSYSCLOSE(h);
  FSYSDEINIT();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("another program"), std::string::npos) << run.err;
  EXPECT_FALSE(read);
  EXPECT_TRUE(storedSums(dir).empty());
}

}  // namespace
}  // namespace tarvick::fsys_tool
