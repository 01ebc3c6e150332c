// The readers on a full disk, and the writers of one file refused there. SQLite needs a -shm file beside a filebase
// in WAL mode before it reads a word, and a full file system has no room
// for it: fsys then reads filebase.db as a file that does not change (and
// says so), and leaves nothing behind, so that the sysop can still look at
// the board. The full file system is a small tmpfs of the test's own,
// which needs root.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

struct Reader {
  std::vector<std::string> arguments;
  int exitCode;
  const char* shows;  // a text its standard output holds
};

TEST(FullDisk, EveryReaderReadsTheFilebaseAndLeavesNothingBehind) {
  TempDir top;
  const std::filesystem::path board = top.path() / "board";
  std::filesystem::create_directory(board);
  if (::mount("tmpfs", board.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full-disk test needs root with CAP_SYS_ADMIN";
  struct Unmount {
    std::filesystem::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{board};
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((board / name).parent_path());
    FILE* out = std::fopen((board / name).c_str(), "wb");
    ASSERT_NE(out, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  };
  write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  write("File_Areas", testing::areaBlock("Area", "FILES"));
  write("FILES/FILES.BBS", "A.ZIP        the first file\nB.ZIP        the second file\n");
  write("FILES/A.ZIP", "a");
  write("FILES/B.ZIP", "b");
  ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.string());
  ASSERT_EQ(imported.exitCode, 0) << imported.out;
  ASSERT_FALSE(std::filesystem::exists(board / "filebase.db-wal")) << "the import left its log";
  {
    // Every block taken, then every byte.
    FILE* filler = std::fopen((board / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    while (std::fwrite("f", 1, 1, filler) == 1) {
    }
    std::fclose(filler);
  }
  const std::string bytes = testing::readFile(board / "filebase.db");
  ASSERT_FALSE(bytes.empty());

  const Reader readers[] = {
      {{"list"}, 0, "A.ZIP"},
      {{"areas"}, 0, "Area"},
      {{"export"}, 0, "the second file"},
      {{"find", "B.ZIP"}, 0, "B.ZIP"},
      {{"show", "A.ZIP"}, 0, "the first file"},
      // Both files are in the filebase already: needs attention.
      {{"check"}, 3, "would be registered again"},
      {{"listing", "--format", "text"}, 0, "the second file"},
      // The dry runs of the commands that change one file only read.
      {{"remove", "--dry-run", "A.ZIP"}, 0, "would remove  1 Area  A.ZIP"},
      {{"describe", "--dry-run", "A.ZIP", "A", "new", "text."}, 0, "+A.ZIP        A new text."},
      {{"count", "--dry-run", "A.ZIP", "--add", "1"}, 0, "downloads 0 would be 1"},
      {{"prune", "--dry-run", "--max-files", "1"}, 0, "would remove  1 Area  A.ZIP"},
  };
  for (const Reader& reader : readers) {
    std::vector<std::string> command = {FSYS_BINARY};
    command.insert(command.end(), reader.arguments.begin(), reader.arguments.end());
    ProcessResult run = testing::runProcess(command, board.string());
    const std::string what = reader.arguments.front();
    EXPECT_EQ(run.exitCode, reader.exitCode) << what << "\n" << run.err;
    EXPECT_NE(run.out.find(reader.shows), std::string::npos) << what << "\n" << run.out;
    EXPECT_EQ(run.err.find("cannot be read"), std::string::npos) << what << "\n" << run.err;
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(std::filesystem::exists(board / (std::string("filebase.db") + suffix)))
          << what << " left filebase.db" << suffix;
    EXPECT_EQ(testing::readFile(board / "filebase.db"), bytes) << what;
  }
  // The real runs find no room for the log of their transaction, nor for
  // a listing: they stop, saying why, and the board stays as it was.
  const std::string listing = testing::readFile(board / "FILES/FILES.BBS");
  for (std::vector<std::string> command : {std::vector<std::string>{"prune", "--missing"},
                                           {"remove", "A.ZIP"},
                                           {"describe", "A.ZIP", "A", "new", "text."},
                                           {"count", "A.ZIP", "--add", "1"}}) {
    const std::string what = command.front();
    command.insert(command.begin(), FSYS_BINARY);
    ProcessResult run = testing::runProcess(command, board.string());
    EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find("fsys: "), std::string::npos) << what << "\n" << run.err;
    EXPECT_EQ(testing::readFile(board / "FILES/FILES.BBS"), listing) << what;
    EXPECT_EQ(testing::readFile(board / "FILES/A.ZIP"), "a") << what;
    EXPECT_EQ(testing::readFile(board / "filebase.db"), bytes) << what;
    for (const char* left : {"fsys-remove.journal", "fsys-move.journal"})
      EXPECT_FALSE(std::filesystem::exists(board / left)) << what << " left " << left;
  }
  ProcessResult listed = testing::runProcess({FSYS_BINARY, "list"}, board.string());
  EXPECT_EQ(listed.err,
            "fsys: note: the disk that holds ./filebase.db is full, so it is read as a file that does not change: "
            "an import that runs now is not seen\n");
}

}  // namespace
}  // namespace tarvick
