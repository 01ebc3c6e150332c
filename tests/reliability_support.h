// What the reliability tests share: looking into a filebase with the
// sqlite3 program (the way a sysop would), setting the environment of the
// programs they start, and keeping a filebase aside to put it back later.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick::testing {

inline constexpr const char* kFilebaseFile = "filebase.db";
inline constexpr const char* kFilebaseSuffixes[] = {"", "-wal", "-shm", "-journal"};

// A program found along PATH, or empty.
inline std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::filesystem::path candidate = std::filesystem::path(directories.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

inline const std::string& sqlite3Program() {
  static const std::string program = findProgram("sqlite3");
  return program;
}

// Runs SQL (or a dot command) with the sqlite3 program on the filebase of
// `directory`; its standard output, or a line starting with "sqlite3 failed".
inline std::string sqlite3(const std::string& directory, const std::string& sql) {
  if (sqlite3Program().empty()) return "sqlite3 failed: no sqlite3 program on PATH";
  ProcessResult result = runProcess({sqlite3Program(), "-batch", kFilebaseFile, sql}, directory);
  if (result.exitCode != 0) return "sqlite3 failed (" + std::to_string(result.exitCode) + "): " + result.err;
  return result.out;
}

// Everything the filebase holds, schema and rows, as SQL text.
inline std::string dumpFilebase(const std::string& directory) { return sqlite3(directory, ".dump"); }

inline std::string integrityCheck(const std::string& directory) {
  return sqlite3(directory, "PRAGMA integrity_check;");
}

// Sets variables for the programs started while it lives, and puts the
// earlier values back. The test process itself does not read them.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& [name, value] : variables) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The bytes of a file; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& file) {
  std::string bytes;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return bytes;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
  std::fclose(in);
  return bytes;
}

// The filebase's files (database, write-ahead log, shared memory) as bytes.
class SavedFilebase {
 public:
  void save(const std::filesystem::path& directory) {
    files_.clear();
    for (const char* suffix : kFilebaseSuffixes) {
      std::filesystem::path file = directory / (std::string(kFilebaseFile) + suffix);
      if (std::filesystem::exists(file)) files_[suffix] = readFile(file);
    }
  }
  void restore(const std::filesystem::path& directory) const {
    for (const char* suffix : kFilebaseSuffixes)
      std::filesystem::remove(directory / (std::string(kFilebaseFile) + suffix));
    for (const auto& [suffix, bytes] : files_) {
      std::filesystem::path file = directory / (std::string(kFilebaseFile) + suffix);
      FILE* out = std::fopen(file.c_str(), "wb");
      ASSERT_NE(out, nullptr) << file;
      ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size()) << file;
      std::fclose(out);
    }
  }
  bool empty() const { return files_.empty(); }

 private:
  std::map<std::string, std::string> files_;
};

// The sqlite3 program on the filebase, fed its input line by line while the
// test goes on: the other program that uses the filebase.
class SqliteSession {
 public:
  explicit SqliteSession(const std::string& directory) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      const std::string& program = sqlite3Program();
      ::execl(program.c_str(), program.c_str(), "-batch", kFilebaseFile, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~SqliteSession() { finish(); }
  SqliteSession(const SqliteSession&) = delete;
  SqliteSession& operator=(const SqliteSession&) = delete;

  void send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  // Everything printed up to and including the line `marker` (printed by
  // the session with .print), or what came before the session ended.
  std::string readUntil(const std::string& marker) {
    const std::string line = marker + "\n";
    while (buffer_.find(line) == std::string::npos) {
      pollfd poll{output_, POLLIN, 0};
      if (::poll(&poll, 1, 30000) <= 0) break;
      char chunk[4096];
      ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
    std::size_t end = buffer_.find(line);
    std::string got = end == std::string::npos ? buffer_ : buffer_.substr(0, end + line.size());
    buffer_.erase(0, got.size());
    return got;
  }

  // Closes the input and waits for the program; its exit code.
  int finish() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

// The environment that loads the kill shim (reliability_kill_shim.cc) into
// the programs started while it lives, with the shim's own variables.
inline std::vector<std::pair<std::string, std::string>> withKillShim(
    std::vector<std::pair<std::string, std::string>> variables) {
  variables.emplace_back("LD_PRELOAD", TARVICK_KILL_SHIM);
  // A GCC sanitizer build loads its runtime as a library, which then no
  // longer comes first; the shim does not mind, so neither need ASan.
  const char* asan = std::getenv("ASAN_OPTIONS");
  variables.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                             "verify_asan_link_order=0");
  return variables;
}

// Runs a program in `board`, as a sysop would. With variables set, the
// kill shim is preloaded and they steer it (TARVICK_KILL_AT,
// TARVICK_SIGNAL_AT, TARVICK_TRACE, ...).
inline ProcessResult runInBoard(const std::vector<std::string>& command, const std::filesystem::path& board,
                                const std::vector<std::pair<std::string, std::string>>& variables) {
  ScopedEnvironment scoped(variables.empty() ? variables : withKillShim(variables));
  return runProcess(command, board.string());
}

// The built tarvick, run by runInBoard().
inline ProcessResult runTarvickInBoard(const std::filesystem::path& board,
                                       std::vector<std::pair<std::string, std::string>> variables,
                                       const std::string& areaFile = "File_Areas") {
  return runInBoard({TARVICK_BINARY, "-f" + areaFile}, board, variables);
}

// An area of an area file, its lines ended by `lineEnd`.
inline std::string areaBlock(const std::string& name, const std::string& path, const std::string& lineEnd = "\n") {
  return "AREABEGIN" + lineEnd + "NAME " + name + lineEnd + "DLPATH " + path + lineEnd + "AREAEND" + lineEnd;
}

// A board with a small earlier import of one file (Old_Areas) and a new
// import of `areas` areas of `filesPerArea` described files each
// (File_Areas), in the columns of its tarvick.prm.
inline void writeSmallBoard(const TempDir& board, int areas, int filesPerArea) {
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  board.write("OLD/FILES.BBS", "OLD.ZIP      an older file\n");
  board.write("OLD/OLD.ZIP", "old");
  board.write("Old_Areas", areaBlock("Old", "OLD"));
  std::string blocks;
  for (int area = 0; area < areas; ++area) {
    std::string directory = "FILES/A" + std::to_string(area);
    std::string listing;
    for (int i = 0; i < filesPerArea; ++i) {
      std::string name = "F" + std::to_string(area) + "_" + std::to_string(i) + ".ZIP";
      board.write(directory + "/" + name, std::string(static_cast<std::size_t>(i + 1), 'x'));
      name.resize(13, ' ');
      listing += name + "file " + std::to_string(i) + " of area " + std::to_string(area) + "\n";
    }
    board.write(directory + "/FILES.BBS", listing);
    blocks += areaBlock("Area" + std::to_string(area), "FILES\\A" + std::to_string(area));
  }
  board.write("File_Areas", blocks);
}

// What the shim wrote at `path` with TARVICK_TRACE, one letter per counted
// call; the file is removed, so that the board is as it was.
inline std::string takeTrace(const std::string& path) {
  std::string trace = readFile(path);
  std::filesystem::remove(path);
  return trace;
}

// `count` call numbers (1-based) spread evenly over those of `positions`.
inline std::vector<long> spread(const std::vector<long>& positions, int count) {
  std::vector<long> chosen;
  for (int i = 0; i < count && !positions.empty(); ++i) {
    long pick = positions[positions.size() * static_cast<std::size_t>(i + 1) / static_cast<std::size_t>(count + 1)];
    if (chosen.empty() || chosen.back() != pick) chosen.push_back(pick);
  }
  return chosen;
}

// The commit of a traced run: the writes ('W') and syncs ('F') after its
// last filebase step ('S'), as call numbers (1-based). None without a step.
inline std::vector<long> commitCalls(const std::string& trace) {
  std::vector<long> commit;
  std::size_t lastStep = trace.rfind('S');
  if (lastStep == std::string::npos) return commit;
  for (std::size_t i = lastStep + 1; i < trace.size(); ++i)
    if (trace[i] == 'W' || trace[i] == 'F') commit.push_back(static_cast<long>(i) + 1);
  return commit;
}

// Puts the saved filebase back into `board` and runs `run` (given the
// variables that steer the shim) so that it is killed just before call
// `call`; checks that it was killed and that the filebase it left is
// intact, and returns what that filebase holds.
template <typename Run>
std::string killedAt(long call, const SavedFilebase& saved, const std::filesystem::path& board, Run run) {
  saved.restore(board);
  ProcessResult killed = run(std::vector<std::pair<std::string, std::string>>{{"TARVICK_KILL_AT", std::to_string(call)}});
  EXPECT_EQ(killed.signal, SIGKILL) << "call " << call << ": the run was not killed but ended with "
                                    << killed.exitCode << "\n" << killed.err;
  EXPECT_EQ(integrityCheck(board.string()), "ok\n") << "call " << call;
  return dumpFilebase(board.string());
}

}  // namespace tarvick::testing

namespace tarvick {

// The helpers every reliability test names without their namespace.
using testing::ProcessResult;
using testing::SavedFilebase;
using testing::ScopedEnvironment;
using testing::TempDir;

}  // namespace tarvick
