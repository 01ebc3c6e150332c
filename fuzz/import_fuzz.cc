// A whole import of a fuzzed FILES.BBS into a scratch filebase with the
// real SQLite library: the program's run sequence from the command line to
// the commit, once per input, on a fresh filebase.
//
// The board has two areas whose listings both get the input's bytes (after
// the first, which picks one of four column layouts). Their download
// directories hold ordinary files with awkward names, a hidden file, a
// subdirectory, symlinks to a directory, to nowhere and to themselves, and
// a fifo; a file lies next to them, outside every download directory.
//
// A run fails unless the import ends with exit code 0, the filebase passes
// SQLite's integrity check, every stored name matches a regular file of its
// own area's directory (so nothing outside was registered), every record has
// its index entry, and no stored text exceeds its capacity.
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/directory_search.h"
#include "board/listing_fields.h"
#include "board/name_match.h"
#include "board/reflow.h"
#include "driver/run.h"
#include "fsys/filebase_reader.h"
#include "fuzz_support.h"

namespace {

namespace fs = std::filesystem;
using tarvick::fuzz::writeFile;

struct Area {
  std::string directory;  // below the board, as the area file names it
  std::string listing;    // the listing's spelling on disk
  std::vector<std::string> regularFiles;
};

const std::vector<Area>& areas() {
  static const std::vector<Area> all = {
      {"AREA1", "FILES.BBS",
       {"A.ZIP", "b.zip", "Readme.TXT", "x'; DROP TABLE files;--", "\xff\xfe.bin", "NAME WITH BLANKS.TXT"}},
      {"area2", "files.bbs", {"A.ZIP", "a.zip", "C.ARJ"}},
  };
  return all;
}

const char* const kLayouts[] = {
    // The usual layout: name in 1-12, counter in brackets at 14-18, description from 20.
    "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n",
    // The whole line is the name and the description; no counter.
    "FILENAMESTART 1\nFILENAMELEN 0\nFDESCSTART 1\n",
    // A wide name field that does not start in column 1, a counter field of length 0.
    "FILENAMESTART 3\nFILENAMELEN 35\nDLCOUNTERSTART 1\nDLCOUNTERLEN 0\nFDESCSTART 40\n",
    // The usual layout with its continuation lines joined, markers in column 14.
    "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\nFDESCCONT 14\n",
};
constexpr std::size_t kLayoutCount = sizeof kLayouts / sizeof kLayouts[0];

struct Board {
  std::string root;
  std::string filebase;
  std::vector<std::string> listings;
};

Board makeBoard() {
  Board board;
  board.root = tarvick::fuzz::scratchDirectory() + "/board";
  fs::create_directories(board.root);
  writeFile(board.root + "/SECRET.TXT", "outside every download directory\n");
  std::string areaFile;
  for (const Area& area : areas()) {
    std::string directory = board.root + "/" + area.directory;
    fs::create_directories(directory + "/SUB");
    for (const std::string& name : area.regularFiles) writeFile(directory + "/" + name, name);
    writeFile(directory + "/.hidden", "hidden");
    writeFile(directory + "/SUB/INNER.ZIP", "inner");
    fs::create_directory_symlink("SUB", directory + "/LINKDIR");
    fs::create_symlink("LOOP", directory + "/LOOP");
    fs::create_symlink("nowhere", directory + "/DANGLING");
    if (::mkfifo((directory + "/PIPE").c_str(), 0644) != 0) tarvick::fuzz::fail(__FILE__, __LINE__, "mkfifo", directory);
    board.listings.push_back(directory + "/" + area.listing);
    areaFile += "AREABEGIN\nNAME " + area.directory + "\nDLPATH " + area.directory + "\\\nAREAEND\n";
  }
  writeFile(board.root + "/File_Areas", areaFile);
  for (std::size_t i = 0; i < kLayoutCount; ++i)
    writeFile(board.root + "/layout" + std::to_string(i) + ".prm", kLayouts[i]);
  board.filebase = board.root + "/filebase.db";
  return board;
}

void removeFilebase(const Board& board) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((board.filebase + suffix).c_str());
}

std::string integrity(const std::string& path) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    result = "cannot check";
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
      result.clear();
      while (sqlite3_step(statement) == SQLITE_ROW)
        result += reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return result;
}

// The listing is a regular file of its directory too: "*.BBS" finds it.
bool matchesRegularFile(const Area& area, const std::string& name) {
  if (tarvick::wildcardMatch(name, area.listing)) return true;
  for (const std::string& file : area.regularFiles)
    if (tarvick::wildcardMatch(name, file)) return true;
  return false;
}

void checkFilebase(const Board& board) {
  using tarvick::fsys::FilebaseReader;
  FUZZ_CHECK(integrity(board.filebase) == "ok", integrity(board.filebase));
  std::unique_ptr<FilebaseReader> reader;
  std::string message;
  FUZZ_CHECK(FilebaseReader::open(board.root, reader, message) == FilebaseReader::Status::kOk, message);

  std::map<std::int64_t, std::string> paths;
  FUZZ_CHECK(reader->forEachPath([&](const tarvick::fsys::PathRow& row) {
    paths[row.index] = row.path;
    return true;
  }), reader->error());
  FUZZ_CHECK(paths.size() == areas().size(), "one path per area");

  std::map<std::int64_t, int> recordIds;
  FUZZ_CHECK(reader->forEachFile(std::nullopt, [&](const tarvick::fsys::FileRecord& record) {
    FUZZ_CHECK(record.id && record.name && record.area && record.pathIndex, "a record lacks a field");
    const std::string& name = *record.name;
    FUZZ_CHECK(*record.area >= 1 && *record.area <= static_cast<std::int64_t>(areas().size()), name);
    FUZZ_CHECK(*record.pathIndex == *record.area - 1, name);
    FUZZ_CHECK(!name.empty() && name.size() <= tarvick::kMaxFileNameLength, name);
    FUZZ_CHECK(name.find_first_of("/\\") == std::string::npos && name.front() != '.', name);
    const Area& area = areas()[static_cast<std::size_t>(*record.area - 1)];
    FUZZ_CHECK(matchesRegularFile(area, name), "registered without a regular file of its area: " + name);
    if (record.description)
      FUZZ_CHECK(record.description->size() <= tarvick::kMaxDescriptionLength, name);
    recordIds[*record.id] = 0;
    return true;
  }), reader->error());
  FUZZ_CHECK(reader->forEachIndexEntry([&](const tarvick::fsys::IndexRow& row) {
    auto record = recordIds.find(row.fileId);
    FUZZ_CHECK(record != recordIds.end(), "an index entry without its record: " + row.name);
    ++record->second;
    return true;
  }), reader->error());
  for (const auto& [id, entries] : recordIds) FUZZ_CHECK(entries == 1, "record " + std::to_string(id));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Board board = makeBoard();
  if (size == 0) return 0;
  const std::string layout = "-clayout" + std::to_string(data[0] % kLayoutCount) + ".prm";
  std::string_view listing(reinterpret_cast<const char*>(data + 1), size - 1);
  for (const std::string& path : board.listings) writeFile(path, listing);
  removeFilebase(board);

  // The filebase is opened in the current directory, as the board runs it;
  // the fuzzer's own paths stay relative to where it was started.
  static const fs::path started = fs::current_path();
  fs::current_path(board.root);
  const char* argv[] = {"tarvick", layout.c_str(), "-fFile_Areas"};
  auto search = tarvick::makeDiskDirectorySearch();
  int exitCode = tarvick::runTarvick(3, argv, tarvick::fuzz::discardedOutput(), *search);
  fs::current_path(started);

  FUZZ_CHECK(exitCode == 0, "the import failed with exit code " + std::to_string(exitCode));
  checkFilebase(board);
  return 0;
}
