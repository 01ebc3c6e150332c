// How fsys finds and opens a filebase: the directory as given, what stands
// where filebase.db should be, a directory it may not write, the files it
// leaves behind, and numbers beyond every area.
#include <sys/stat.h>
#include <unistd.h>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

class FsysOpen : public FsysEndToEnd {
 protected:
  void SetUp() override {
    FsysEndToEnd::SetUp();
    if (IsSkipped()) return;
    copyDemoBoard();
    import();
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(dir.path() / (std::string("filebase.db") + suffix));
  }

  // fsys ARGS as the unprivileged user on a copy of the filebase in a
  // directory that user may read but not write; `folder` is that directory.
  ProcessResult runOnAReadOnlyCopy(const std::string& setpriv, const std::vector<std::string>& args,
                                   std::filesystem::path& folder) {
    folder = copy_.path() / "ro";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(dir.path() / "filebase.db", folder / "filebase.db");
    ::chmod(copy_.path().c_str(), 0755);
    ::chmod((folder / "filebase.db").c_str(), 0644);
    ::chmod(folder.c_str(), 0555);
    std::vector<std::string> command{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", FSYS_BINARY, "-d",
                                     folder.string()};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command, "/");
  }
  TempDir copy_;
};

TEST_F(FsysOpen, ReadingLeavesNoWalOrShmFileBehind) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"areas"}, {"list"}, {"show", "DISKED.ZIP"}, {"export"}}) {
    ProcessResult run = fsys(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db-wal")) << args[0];
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db-shm")) << args[0];
  }
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
}

TEST_F(FsysOpen, TheDirectoryIsUsedAsItIsGiven) {
  std::filesystem::create_directory(dir.path() / "a\\b");
  std::filesystem::copy_file(dir.path() / "filebase.db", dir.path() / "a\\b" / "filebase.db");
  ProcessResult run = fsys({"-d", "a\\b", "list"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("DISKED.ZIP"), std::string::npos);
  // And a\b is not a/b.
  std::filesystem::create_directories(dir.path() / "c" / "d");
  EXPECT_EQ(fsys({"-d", "c\\d", "list"}).exitCode, 1);
}

TEST_F(FsysOpen, WhatStandsInsteadOfAFilebaseIsNamed) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& file);
    const char* said;
  };
  const Case cases[] = {
      {"fifo", [](const std::filesystem::path& f) { ::mkfifo(f.c_str(), 0644); }, "is a FIFO"},
      {"directory", [](const std::filesystem::path& f) { std::filesystem::create_directory(f); }, "is a directory"},
      {"symlink loop", [](const std::filesystem::path& f) { std::filesystem::create_symlink(f.filename(), f); },
       "is a loop of symbolic links"},
      {"dangling symlink", [](const std::filesystem::path& f) { std::filesystem::create_symlink("gone.db", f); },
       "is a symbolic link to nothing"},
  };
  for (const Case& c : cases) {
    TempDir other;
    std::filesystem::path file = other.path() / "filebase.db";
    c.make(file);
    // The readers and the writers say the same.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"areas"}, {"prune", "--duplicates"}, {"diz"}}) {
      std::vector<std::string> args{"-d", other.str()};
      args.insert(args.end(), command.begin(), command.end());
      ProcessResult run = fsys(args);
      EXPECT_EQ(run.exitCode, 1) << c.name << " " << command[0];
      EXPECT_EQ(run.err, "fsys: no filebase in " + other.str() + ": " + file.string() + " " + c.said + "\n")
          << c.name << " " << command[0];
      EXPECT_EQ(run.out, "");
    }
  }
}

// A sysop's copy of the filebase in a directory fsys may read but not
// write (run as the unprivileged user; root may write anywhere).
TEST_F(FsysOpen, AFilebaseInADirectoryItMayNotWriteIsRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run fsys as another user";
  std::string setpriv = findProgram("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv program";
  std::filesystem::path folder;
  ProcessResult run = runOnAReadOnlyCopy(setpriv, {"list"}, folder);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("DISKED.ZIP"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.rfind("fsys: note: the directory " + folder.string() + " may not be written", 0), 0u) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "filebase.db-shm"));
  ::chmod(folder.c_str(), 0755);
}

// diz --dry-run only reads: a copy of the filebase in a directory this
// user may not write is enough for it (fsys runs as the unprivileged user;
// root may write anywhere).
TEST_F(FsysOpen, ADizDryRunNeedsOnlyToRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run fsys as another user";
  std::string setpriv = findProgram("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv program";
  std::filesystem::path folder;
  ProcessResult run = runOnAReadOnlyCopy(setpriv, {"diz", "--dry-run"}, folder);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("; nothing was changed\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("may not write the filebase"), std::string::npos) << run.err;
  EXPECT_FALSE(std::filesystem::exists(folder / "filebase.db-shm"));
  ::chmod(folder.c_str(), 0755);
}

// prune and diz as a user who may not write the filebase, or not its
// directory: refused before anything is touched, in so many words, and no
// -wal or -shm file of that user is left to bar the board's own programs.
TEST_F(FsysOpen, AWriterThatMayNotWriteIsRefusedBeforeItTouchesAnything) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run fsys as another user";
  std::string setpriv = findProgram("setpriv");
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv program";
  struct Case {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
  };
  const Case cases[] = {{"read-only file", 0444, 0777}, {"read-only directory", 0666, 0555}};
  const std::vector<std::vector<std::string>> commands = {
      {"prune", "--duplicates"}, {"prune", "--missing", "--dry-run"}, {"diz"}};
  for (const Case& c : cases) {
    for (const std::vector<std::string>& command : commands) {
      TempDir copy;
      std::filesystem::path folder = copy.path() / "board";
      std::filesystem::create_directory(folder);
      std::filesystem::copy_file(dir.path() / "filebase.db", folder / "filebase.db");
      ::chmod(copy.path().c_str(), 0755);
      ::chmod((folder / "filebase.db").c_str(), c.fileMode);
      ::chmod(folder.c_str(), c.folderMode);
      std::vector<std::string> args = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", FSYS_BINARY,
                                       "-d", folder.string()};
      args.insert(args.end(), command.begin(), command.end());
      ProcessResult run = runProcess(args, "/");
      const std::string what = std::string(c.name) + ": " + command[0] + " " + command.back();
      EXPECT_EQ(run.exitCode, 1) << what << "\n" << run.err;
      EXPECT_EQ(run.err, "fsys: " + (folder / "filebase.db").string() +
                             ": this user may not write the filebase (filebase.db and its directory must both be "
                             "writable)\n")
          << what;
      EXPECT_EQ(run.out, "") << what;
      EXPECT_FALSE(std::filesystem::exists(folder / "filebase.db-wal")) << what;
      EXPECT_FALSE(std::filesystem::exists(folder / "filebase.db-shm")) << what;
      ::chmod(folder.c_str(), 0755);
      EXPECT_EQ(integrityCheck(folder.string()), "ok\n") << what;
    }
  }
}

TEST_F(FsysOpen, AnAreaNumberBeyondEveryAreaIsOutOfRange) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "99999999999999999999"}, {"list", "-99999999999999999999"},
        {"show", "DISKED.ZIP", "99999999999999999999"}}) {
    ProcessResult run = fsys(args);
    EXPECT_EQ(run.exitCode, 1) << args.back();
    EXPECT_EQ(run.err, "fsys: area number out of range: " + args.back() + "\n");
  }
  // Anything else may be an area's name.
  ProcessResult name = fsys({"list", "12x"});
  EXPECT_EQ(name.exitCode, 1);
  EXPECT_EQ(name.err.rfind("fsys: no area named 12x; areas are: 1 Utilities", 0), 0u) << name.err;
  EXPECT_EQ(fsys({"list", "1"}).exitCode, 0);
}

}  // namespace
}  // namespace tarvick::testing
