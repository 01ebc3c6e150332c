// Filebases written through the library for the tool's unit tests, and a
// way to run the tool in-process.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/settings.h"
#include "command.h"
#include "fsys/filebase_reader.h"
#include "fsys/fsys.h"
#include "fsys/register_file.h"
#include "support/temp_dir.h"

namespace tarvick::fsys_tool::testing {

// The demo board's listing columns: name 1-12, counter 14-18, description
// from 20; `continuation` is FDESCCONT (0: none).
inline Settings demoListingSettings(std::int32_t continuation = 0) {
  Settings s;
  s.fileNameStart = 1;
  s.fileNameLength = 12;
  s.downloadCounterStart = 14;
  s.downloadCounterLength = 5;
  s.fileDescriptionStart = 20;
  s.descriptionContinuationColumn = continuation;
  return s;
}

struct FileSpec {
  std::string name;
  std::int32_t area = 1;
  std::uint32_t size = 0;
  std::int32_t downloads = 0;
  std::uint16_t dateWord = 63581;
  std::uint16_t timeWord = 0x8A5D;
  const char* description = nullptr;  // null: never described
};

struct Run {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Writes a filebase in `dir` as an import would: the paths, then each file
// registered with the import's own calls and described.
inline void writeFilebase(const tarvick::testing::TempDir& dir,
                          const std::vector<std::string>& paths,
                          const std::vector<FileSpec>& files) {
  FSYSINIT();
  FSYSHANDLE h = 0;
  if (FSYSOPEN(dir.str().c_str(), &h, FSYS_OPEN_IMPORT) != 0) throw std::runtime_error("FSYSOPEN failed");
  for (std::size_t i = 0; i < paths.size(); ++i)
    FSYSWRITEFILEPATH(h, static_cast<std::int32_t>(i), paths[i].c_str());
  for (const FileSpec& f : files) {
    tarvick::RegisteredFile file;
    file.name = f.name;
    file.area = f.area;
    file.pathIndex = f.area - 1;
    file.dateWord = f.dateWord;
    file.timeWord = f.timeWord;
    file.size = f.size;
    file.downloads = f.downloads;
    tarvick::registerFile(h, file);
  }
  for (const FileSpec& f : files)
    if (f.description && FSYSFINDEXACT(h, f.name.c_str(), f.area) == 0) {
      FSYSSETFILEDESCRIPTION(h, f.description);
      FSYSSETFILERECORD(h);
    }
  if (FSYSCLOSE(h) != 0) throw std::runtime_error("FSYSCLOSE failed");
  FSYSDEINIT();
}

// Each record of the filebase in `dir`, in stored order, as `line` writes
// it: what a test compares before and after a command.
inline std::vector<std::string> recordLines(const tarvick::testing::TempDir& dir,
                                            const std::function<std::string(const fsys::FileRecord&)>& line) {
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  if (fsys::FilebaseReader::open(dir.str(), reader, message) != fsys::FilebaseReader::Status::kOk)
    throw std::runtime_error("cannot read the filebase: " + message);
  std::vector<std::string> out;
  reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
    out.push_back(line(f));
    return true;
  });
  return out;
}

// Dates the file `relative` below `dir` a day back, before the import that
// writeFilebase() stands for: a listing the import took in, which
// --in-place may write (one changed after the import it leaves alone).
inline void writtenBeforeTheImport(const tarvick::testing::TempDir& dir, const std::string& relative) {
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 86400, 0}};
  if (::utimensat(AT_FDCWD, dir.at(relative).c_str(), times, 0) != 0)
    throw std::runtime_error("cannot date " + relative);
}

// The date word of the local date `daysAgo` days before today.
inline std::uint16_t daysAgo(int days) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  local.tm_hour = 12;
  local.tm_mday -= days;
  std::time_t then = std::mktime(&local);
  ::localtime_r(&then, &local);
  return static_cast<std::uint16_t>((static_cast<unsigned>(local.tm_year) & 0x7Fu) << 9u |
                                    static_cast<unsigned>(local.tm_mon + 1) << 5u |
                                    static_cast<unsigned>(local.tm_mday));
}

// Runs "fsys ARGS..." in-process, as if on a pipe (or a terminal).
inline Run runTool(const std::vector<std::string>& args, bool terminal = false) {
  std::ostringstream out, err;
  Invocation invocation{out, err};
  invocation.outIsTerminal = terminal;
  std::vector<const char*> argv{"fsys"};
  for (const auto& a : args) argv.push_back(a.c_str());
  Run run;
  run.exitCode = runFsys(static_cast<int>(argv.size()), argv.data(), invocation);
  run.out = out.str();
  run.err = err.str();
  return run;
}

}  // namespace tarvick::fsys_tool::testing
