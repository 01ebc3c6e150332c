// The commands that change one file of the board (fsys move, remove, describe),
// on the demo board imported by the real tarvick: the dry run's diff is the
// change the real run makes, and the board cycle after the edit (tarvick,
// prune --duplicates) changes nothing, the edit holding.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "fsys_e2e_support.h"
#include "reliability_support.h"
#include "support/case_name.h"

namespace tarvick::testing {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> listingsOf(const fs::path& board) {
  std::map<std::string, std::string> listings;
  for (const auto& area : fs::directory_iterator(board / "FILES"))
    for (const auto& entry : fs::directory_iterator(area.path())) {
      std::string lower = entry.path().filename().string();
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "files.bbs") listings[area.path().filename().string()] = readFile(entry.path());
    }
  return listings;
}

struct EditCase {
  const char* name;
  std::vector<std::string> args;
  std::string shown;  // the file as fsys show gives it after the cycle; empty: gone
  std::vector<std::string> showArgs;
  const char* gone = nullptr;  // a file that must be off the disk
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class BoardEditCycle : public FsysEndToEnd, public ::testing::WithParamInterface<EditCase> {
 protected:
  // The files table by area and name, ids left out (prune may keep either record).
  std::map<std::string, nlohmann::json> files() {
    ProcessResult run = fsys({"export", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, nlohmann::json> byName;
    // The document outlives the loop: a range over a member of a
    // temporary would read it after it was destroyed.
    const nlohmann::json document = nlohmann::json::parse(run.out);
    for (nlohmann::json file : document["files"]) {
      file.erase("id");
      byName[std::to_string(file["area"].get<int>()) + ":" + file["name"].get<std::string>()] = file;
    }
    return byName;
  }
};

TEST_P(BoardEditCycle, TheDryRunsDiffIsTheEditAndTheCycleKeepsIt) {
  const EditCase& c = GetParam();
  copyDemoBoard();
  import();

  std::vector<std::string> dryArgs = c.args;
  dryArgs.push_back("--dry-run");
  ProcessResult dry = fsys(dryArgs);
  ASSERT_EQ(dry.exitCode, 0) << dry.out << dry.err;
  TempDir patched;
  fs::copy(dir.path() / "FILES", patched.path() / "FILES", fs::copy_options::recursive);
  // The diff alone, without the lines that say what would be done.
  const std::size_t diffStart = dry.out.find("--- ");
  ASSERT_NE(diffStart, std::string::npos) << dry.out;
  std::string diff = dry.out.substr(diffStart);
  diff.erase(diff.find("\nfsys ") + 1);
  patched.write("edit.diff", diff);
  const std::string patch = "cd '" + patched.str() + "' && patch -p0 --binary --quiet < edit.diff";
  ASSERT_EQ(std::system(patch.c_str()), 0) << dry.out;

  ProcessResult real = fsys(c.args);
  ASSERT_EQ(real.exitCode, 0) << real.out << real.err;
  EXPECT_EQ(listingsOf(patched.path()), listingsOf(dir.path()));
  if (c.gone) {
    EXPECT_FALSE(fs::exists(dir.path() / c.gone));
  }
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
  const std::map<std::string, nlohmann::json> edited = files();

  // The weekly cycle: the import doubles each record, prune merges them.
  import();
  ProcessResult pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_EQ(files(), edited) << "the cycle undid the edit";
  ProcessResult shown = fsys(c.showArgs);
  if (c.shown.empty()) {
    EXPECT_EQ(shown.exitCode, 1) << "the import brought the file back:\n" << shown.out;
  } else {
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_NE(shown.out.find(c.shown), std::string::npos) << shown.out;
  }
  ProcessResult duplicates = fsys({"prune", "--duplicates", "--dry-run"});
  ASSERT_EQ(duplicates.exitCode, 0) << duplicates.err;
  EXPECT_EQ(duplicates.out, "fsys prune --dry-run: would remove 0 records; nothing was changed\n");
}

INSTANTIATE_TEST_SUITE_P(
    Commands, BoardEditCycle,
    ::testing::Values(
        EditCase{"remove_an_entry_with_continuation_lines",
                 {"remove", "PKZ204G.EXE"},
                 "",
                 {"show", "PKZ204G.EXE"},
                 "FILES/UTIL/PKZ204G.EXE"},
        EditCase{"remove_two_of_two_areas",
                 {"remove", "DISKED.ZIP", "chess.zip"},
                 "",
                 {"show", "chess.zip"},
                 "FILES/GAMES/CHESS.ZIP"},
        EditCase{"describe_an_entry_with_continuation_lines",
                 {"describe", "PKZ204G.EXE", "PKZIP-compatible archiver 2.04g, for DOS: makes, tests and unpacks "
                                             "ZIP archives, long options and all."},
                 "    PKZIP-compatible archiver 2.04g, for DOS: makes, tests and unpacks\n"
                 "     ZIP archives, long options and all.\n",
                 {"show", "PKZ204G.EXE"}},
        EditCase{"move_an_entry_with_continuation_lines",
                 {"move", "PKZ204G.EXE", "--to", "Games"},
                 "  area          2 Games\n",
                 {"show", "PKZ204G.EXE"},
                 "FILES/UTIL/PKZ204G.EXE"},
        EditCase{"move_two_the_other_way",
                 {"move", "chess.zip", "Maze3D.Zip", "--to", "1"},
                 "  area          1 Utilities\n",
                 {"show", "Maze3D.Zip"},
                 "FILES/GAMES/MAZE3D.ZIP"},
        EditCase{"describe_an_entry_of_one_line",
                 {"describe", "--area", "Games", "chess.zip", "Chess", "against", "the", "machine."},
                 "    Chess against the machine.\n",
                 {"show", "chess.zip"}}),
    CaseNamer());

// A move into an area on another file system (a tmpfs) copies the file:
// its bytes, permission bits and modification time arrive, the old one
// goes, and no temporary copy is left.
TEST_F(FsysEndToEnd, AMoveAcrossFileSystemsKeepsBytesModeAndTime) {
  copyDemoBoard();
  fs::path mounted = dir.path() / "other";
  fs::create_directories(mounted);
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "); the move across file systems needs root with CAP_SYS_ADMIN (the copy itself is tested "
                    "in fsys_tool_tests)";
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mounted};
  fs::path games = dir.path() / "FILES/GAMES";
  fs::copy(games, mounted, fs::copy_options::recursive);
  fs::remove_all(games);
  fs::create_directory_symlink(mounted, games);
  import();
  const fs::path source = dir.path() / "FILES/UTIL/DISKED.ZIP";
  const std::string bytes = readFile(source);
  ASSERT_EQ(::chmod(source.c_str(), 0604), 0);
  const timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 250}};
  ASSERT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);

  ProcessResult moved = fsys({"move", "DISKED.ZIP", "--to", "Games"});
  ASSERT_EQ(moved.exitCode, 0) << moved.out << moved.err;
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(readFile(mounted / "DISKED.ZIP"), bytes);
  struct stat info {};
  ASSERT_EQ(::stat((mounted / "DISKED.ZIP").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(info.st_mtim.tv_nsec, 250);
  for (const auto& entry : fs::directory_iterator(mounted))
    EXPECT_EQ(entry.path().filename().string().rfind(".fsys-move", 0), std::string::npos) << entry.path();
  EXPECT_NE(readFile(mounted / "files.bbs").find("DISKED.ZIP   [  3] Sector-level disk editor with undo."),
            std::string::npos);
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
}

}  // namespace
}  // namespace tarvick::testing
