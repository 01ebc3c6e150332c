// fsys listing on a board imported by the real tarvick: the FILES.BBS it
// writes reads back to the same filebase, and --in-place never leaves a
// half-written or missing listing, whether the run is killed at any call
// on the way or the disk is full.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <nlohmann/json.hpp>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

namespace fs = std::filesystem;

// The demo board with an area more: names and descriptions in CP437, a
// description the import breaks over several lines, counters of every width.
void addOddArea(const TempDir& dir) {
  std::string listing;
  listing += "GAME\x82.ZIP    [  4] Caf\x82 \xC9\xCD\xBB box-drawing in the description.\r\n";
  listing += "LONG.ZIP     [999] " + std::string(
      "A description long enough that the import breaks it into several lines, at sixty, "
      "one hundred and twenty and one hundred and eighty characters, so that a round trip "
      "has to give back every one of those breaks.") + "\r\n";
  listing += "NODESC.ZIP   [   ]\r\n";
  listing += "A&B.ZIP      [  0] <b>markup</b> & \"quotes\"\r\n";
  dir.write("FILES/ODD/files.bbs", listing);
  for (const char* name : {"GAME\x82.ZIP", "LONG.ZIP", "NODESC.ZIP", "A&B.ZIP"})
    dir.write(std::string("FILES/ODD/") + name, "odd");
  std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
  areas << "AREABEGIN\r\nNAME Odd\r\nDLPATH FILES\\ODD\r\nAREAEND\r\n";
}

// The export without the record ids, which a new filebase numbers afresh,
// and in name order: a file added to a listing is registered after the
// files listed before it.
nlohmann::json withoutIds(const std::string& exportText) {
  nlohmann::json document = nlohmann::json::parse(exportText);
  for (auto& f : document["files"]) f.erase("id");
  for (auto& e : document["index"]) e.erase("fileId");
  for (const char* table : {"files", "index"}) {
    auto& rows = document[table];
    std::stable_sort(rows.begin(), rows.end(), [](const nlohmann::json& a, const nlohmann::json& b) {
      return std::make_pair(a.value("area", 0), a.value("name", "")) <
             std::make_pair(b.value("area", 0), b.value("name", ""));
    });
  }
  return document;
}

// Every listing of the board's areas, by area directory.
std::map<std::string, std::string> listingsOf(const fs::path& board) {
  std::map<std::string, std::string> listings;
  for (const auto& area : fs::directory_iterator(board / "FILES"))
    for (const auto& entry : fs::directory_iterator(area.path())) {
      std::string name = entry.path().filename().string();
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "files.bbs") listings[area.path().filename().string()] = readFile(entry.path());
    }
  return listings;
}

// Every file below `top` with its bytes, hidden ones too, in name order.
std::vector<std::string> namesUnder(const fs::path& top) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(top))
    if (entry.is_regular_file())
      names.push_back(fs::relative(entry.path(), top).string() + "=" + readFile(entry.path()));
  std::sort(names.begin(), names.end());
  return names;
}

// The files of the board's listings and their backups (files.bbs, .bak,
// .bak.1 ...), in any case, by their path below FILES; hidden temporary
// files are not among them.
std::map<std::string, std::string> listingVersionsOf(const fs::path& board) {
  std::map<std::string, std::string> versions;
  for (const auto& entry : fs::recursive_directory_iterator(board / "FILES")) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (entry.is_regular_file() && name.rfind("files.bbs", 0) == 0)
      versions[fs::relative(entry.path(), board / "FILES").string()] = readFile(entry.path());
  }
  return versions;
}

// A tree copied with the modification times of its files, as a backup
// puts it back: a listing copied so is the one the import read, not one
// changed since, which --in-place would leave as it is.
void copyTree(const fs::path& from, const fs::path& to) {
  fs::copy(from, to, fs::copy_options::recursive);
  for (const auto& entry : fs::recursive_directory_iterator(from))
    if (entry.is_regular_file())
      fs::last_write_time(to / fs::relative(entry.path(), from), fs::last_write_time(entry.path()));
}

class ListingRoundTrip : public FsysEndToEnd, public ::testing::WithParamInterface<const char*> {};

// The week after an import: the board counted downloads, the sysop gave a
// file another description, took a file's line out of a listing and
// deleted another listing. --in-place brings the listings up to date, the
// sysop's own lines staying, and an import of them into an empty
// filebase gives the same records, counts and descriptions.
TEST_P(ListingRoundTrip, TarvickReadsTheEditedListingsBackToTheSameFilebase) {
  copyDemoBoard();
  addOddArea(dir);
  import();
  ASSERT_EQ(sqlite3(dir.str(),
                    "UPDATE files SET downloads = downloads + 3;"
                    "UPDATE descriptions SET description = 'Chess against the computer, now with a clock.' "
                    "WHERE file_id IN (SELECT id FROM files WHERE name = CAST('chess.zip' AS BLOB));")
                .rfind("sqlite3 failed", 0),
            std::string::npos);
  const fs::path games = dir.path() / "FILES/GAMES/files.bbs";
  const std::string oldGames = readFile(games);
  std::string taken = oldGames;
  const std::size_t maze = taken.find("Maze3D.Zip");
  ASSERT_NE(maze, std::string::npos);
  taken.erase(maze, taken.find('\n', maze) + 1 - maze);
  dir.write("FILES/GAMES/files.bbs", taken);
  const std::string oldUtil = readFile(dir.path() / "FILES/UTIL/FILES.BBS");
  fs::remove(dir.path() / "FILES/TEXTS/Files.Bbs");
  ProcessResult original = fsys({"export"});
  ASSERT_EQ(original.exitCode, 0) << original.err;

  // The sysop's changes of the listings since the import are written
  // over on purpose: the line taken out comes back.
  std::vector<std::string> args = {"listing", "--in-place", "--despite-changes"};
  if (*GetParam()) args.push_back(GetParam());
  ProcessResult listing = fsys(args);
  ASSERT_EQ(listing.exitCode, 0) << listing.out << listing.err;
  EXPECT_EQ(listing.err, "");
  EXPECT_NE(listing.out.find("area 2 Games: FILES/GAMES/files.bbs, 4 files: 3 updated, 1 added (the old one is "
                             "FILES/GAMES/files.bbs.bak)\n"),
            std::string::npos)
      << listing.out;
  EXPECT_NE(listing.out.find("area 4 Texts: FILES/TEXTS/FILES.BBS, 3 files, written new\n"), std::string::npos)
      << listing.out;
  // The old listings are kept beside the new ones, under the names on disk.
  EXPECT_EQ(readFile(dir.path() / "FILES/GAMES/files.bbs.bak"), taken);
  EXPECT_EQ(readFile(dir.path() / "FILES/UTIL/FILES.BBS.bak"), oldUtil);
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GAMES/FILES.BBS"));
  // The sysop's lines stay where they were: the games' title and the
  // Ctrl-Z, the utilities' rules and the line of a file long gone.
  const std::string newGames = readFile(games);
  EXPECT_EQ(newGames.rfind(" Games area - uploads welcome!\r\n\r\ntetris2.zip  [123] ", 0), 0u) << newGames;
  EXPECT_NE(newGames.find("\r\nMaze3D.Zip   [ 11] First-person maze runner.\r\n\x1a"), std::string::npos)
      << newGames;
  EXPECT_NE(newGames.find("chess.zip    [ 58] Chess against the computer, now with a clock.\r\n"),
            std::string::npos)
      << newGames;
  const std::string newUtil = readFile(dir.path() / "FILES/UTIL/FILES.BBS");
  const std::size_t rules = oldUtil.find("PKZ204G.EXE");
  EXPECT_EQ(newUtil.substr(0, rules), oldUtil.substr(0, rules));
  EXPECT_NE(newUtil.find("OLDTOOL.ZIP  [ 99] This file was removed from the disk long ago.\r\n"),
            std::string::npos);
  // The listing that was deleted is written whole, with a header when asked.
  const std::string texts = readFile(dir.path() / "FILES/TEXTS/FILES.BBS");
  EXPECT_EQ(texts.find(" Area 4  Texts  -  3 files"), *GetParam() ? 80u : std::string::npos) << texts;
  // An area without a listing and without files gets none.
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GFX/FILES.BBS"));

  for (const char* suffix : kFilebaseSuffixes) fs::remove(dir.path() / (std::string(kFilebaseFile) + suffix));
  import();
  ProcessResult again = fsys({"export"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(withoutIds(again.out), withoutIds(original.out));

  // The listings are as the new filebase has them: not written again.
  std::map<std::string, std::string> written = listingsOf(dir.path());
  ProcessResult unchanged = fsys(args);
  ASSERT_EQ(unchanged.exitCode, 0) << unchanged.err;
  EXPECT_EQ(std::count(unchanged.out.begin(), unchanged.out.end(), '\n'), 4) << unchanged.out;
  EXPECT_EQ(unchanged.out.find("updated"), std::string::npos) << unchanged.out;
  EXPECT_EQ(listingsOf(dir.path()), written);
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GAMES/files.bbs.bak.1"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ListingRoundTrip, ::testing::Values("", "--header"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return *p.param ? std::string("WithHeader") : std::string("Plain");
                         });

// An area more whose descriptions run past any --wrap column: one near the
// reflow's limit, one already on continuation lines broken elsewhere than
// the writer breaks them, words that begin with a tab, a "+" or a "|",
// and a word longer than a line's room. Its listing has LF line ends.
void addLongArea(const TempDir& dir) {
  std::string nearLimit;
  for (int k = 0; nearLimit.size() < 1100; ++k)
    nearLimit += (k % 7 ? "w" : "longer-word-") + std::to_string(k) + " ";
  std::string listing;
  listing += "NEARLIM.ZIP  [  3] " + nearLimit + "\n";
  listing += "SPLIT.ZIP    [ 12] Broken by hand: first part of the text,\n";
  listing += "             | then a second part that is rather longer than the first one,\n";
  listing += "             + and a third.\n";
  listing += "TABS.ZIP     [  1] one \ttwo three \tfour five \tsix seven \teight nine \tten "
             "eleven \ttwelve thirteen \tfourteen fifteen \tsixteen seventeen\n";
  listing += "MARKS.ZIP    [  2] one +two three |four five + six | seven +eight nine |ten "
             "eleven + twelve thirteen | fourteen + fifteen sixteen\n";
  listing += "WIDE.ZIP     [  0] see http://example.org/" + std::string(70, 'x') + " for more\n";
  dir.write("FILES/LONG/FILES.BBS", listing);
  for (const char* name : {"NEARLIM.ZIP", "SPLIT.ZIP", "TABS.ZIP", "MARKS.ZIP", "WIDE.ZIP"})
    dir.write(std::string("FILES/LONG/") + name, "long");
  std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
  areas << "AREABEGIN\r\nNAME Long\r\nDLPATH FILES\\LONG\r\nAREAEND\r\n";
}

void removeFilebase(const TempDir& dir) {
  for (const char* suffix : kFilebaseSuffixes)
    fs::remove(dir.path() / (std::string(kFilebaseFile) + suffix));
}

// The words of a text: runs of characters other than blank and line feed.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c != ' ' && c != '\n') {
      word += c;
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// The listing's CP437 text as fsys export shows it, in UTF-8, for the few
// characters of these boards; any other byte above 127 is kept and shows.
std::string asExported(std::string_view cp437) {
  static const std::map<char, std::string> kUtf8 = {
      {'\x82', "\xC3\xA9"}, {'\xC9', "\xE2\x95\x94"}, {'\xCD', "\xE2\x95\x90"}, {'\xBB', "\xE2\x95\x97"}};
  std::string out;
  for (char c : cp437) {
    auto it = kUtf8.find(c);
    out += it == kUtf8.end() ? std::string(1, c) : it->second;
  }
  return out;
}

// --wrap COLUMN puts the "|" in the counter's column, 14 on the demo board,
// the FDESCCONT its parameter file sets: tarvick reads the wrapped listings
// back to the same filebase, and without FDESCCONT keeps only what stands
// on each file's own line.
class ListingWrapRoundTrip : public FsysEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(ListingWrapRoundTrip, TarvickWithTheMarkerColumnReadsTheWrappedListingsBack) {
  copyDemoBoard();
  addOddArea(dir);
  addLongArea(dir);
  const std::string parameters = readFile(dir.path() / "tarvick.prm");
  ASSERT_NE(parameters.find("\nFDESCCONT 14"), std::string::npos) << parameters;
  ASSERT_NE(parameters.find("\nDLCOUNTERSTART 14"), std::string::npos) << parameters;
  import();
  ProcessResult original = fsys({"export"});
  ASSERT_EQ(original.exitCode, 0) << original.err;

  const std::vector<std::string> args = {"listing", "--in-place", "--wrap", std::to_string(GetParam())};
  std::set<std::string> sysopLines;  // the lines of the listings before: headers, offline entries
  for (const auto& [area, bytes] : listingsOf(dir.path())) {
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) sysopLines.insert(line.substr(0, line.find('\r')));
  }
  ProcessResult listing = fsys(args);
  ASSERT_EQ(listing.exitCode, 0) << listing.out << listing.err;
  EXPECT_EQ(listing.err, "");
  const std::map<std::string, std::string> written = listingsOf(dir.path());
  ASSERT_NE(written.at("LONG").find("\n             |     "), std::string::npos) << written.at("LONG");
  // Each listing keeps the line ends it had: the demo's are CR LF, LONG's LF.
  for (const auto& [area, bytes] : written) {
    const auto lineFeeds = std::count(bytes.begin(), bytes.end(), '\n');
    ASSERT_GT(lineFeeds, 0) << area;
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\r'), area == "LONG" ? 0 : lineFeeds) << area;
  }
  // Elsewhere the lines end in LF, or CR LF when asked.
  std::vector<std::string> toFile = {"listing", "Games", "--wrap", std::to_string(GetParam()), "--out",
                                     "games.bbs"};
  ASSERT_EQ(fsys(toFile).exitCode, 0);
  const std::string lf = readFile(dir.path() / "games.bbs");
  EXPECT_EQ(lf.find('\r'), std::string::npos);
  toFile.push_back("--crlf");
  ASSERT_EQ(fsys(toFile).exitCode, 0);
  // The same entries, in place between the listing's own title and Ctrl-Z.
  EXPECT_EQ(" Games area - uploads welcome!\r\n\r\n" + readFile(dir.path() / "games.bbs") + "\x1a",
            written.at("GAMES"));
  // A line passes the column only for a word wider than the room, or for
  // a word that begins with a tab, which stays after the word before it;
  // the sysop's own lines stay as they were.
  for (const auto& [area, bytes] : written) {
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() <= static_cast<std::size_t>(GetParam()) || line.find('\t') != std::string::npos ||
          sysopLines.count(line))
        continue;
      EXPECT_EQ(line.find(' ', 19), std::string::npos) << area << ", past the column: " << line;
    }
  }

  removeFilebase(dir);
  import();
  ProcessResult again = fsys({"export"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(withoutIds(again.out), withoutIds(original.out));
  ASSERT_EQ(fsys(args).exitCode, 0);
  EXPECT_EQ(listingsOf(dir.path()), written) << "a second run wrote other bytes";

  // Without FDESCCONT each description is the text on the file's own line.
  std::string plain = parameters;
  plain.erase(plain.find("\nFDESCCONT 14"), std::string("\nFDESCCONT 14").size());
  dir.write("tarvick.prm", plain);
  // fsys refuses to write continuation lines that would not be read back,
  // and says which FDESCCONT reads them.
  ProcessResult refused = fsys({"listing", "--wrap", std::to_string(GetParam()), "--out", "all.bbs"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("only with FDESCCONT; set FDESCCONT 14 in "), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir.path() / "all.bbs"));
  removeFilebase(dir);
  import();
  ProcessResult firstLines = fsys({"export"});
  ASSERT_EQ(firstLines.exitCode, 0) << firstLines.err;
  std::map<std::string, std::string> ownLine;  // name -> the text from column 20
  for (const auto& [area, bytes] : written) {
    std::istringstream lines(bytes);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() < 12 || line[0] == ' ') continue;
      std::string name = line.substr(0, 12);
      name.erase(name.find_last_not_of(' ') + 1);
      ownLine[asExported(name)] = asExported(line.size() > 19 ? line.substr(19) : "");
    }
  }
  const nlohmann::json whole = nlohmann::json::parse(original.out);
  const nlohmann::json cut = nlohmann::json::parse(firstLines.out);
  ASSERT_EQ(cut["files"].size(), whole["files"].size());
  int shortened = 0;
  for (std::size_t k = 0; k < cut["files"].size(); ++k) {
    const std::string name = cut["files"][k]["name"];
    ASSERT_EQ(whole["files"][k]["name"], name);
    ASSERT_TRUE(ownLine.count(name)) << name;
    const std::string description = cut["files"][k].value("description", "");
    EXPECT_EQ(wordsOf(description), wordsOf(ownLine[name])) << name;
    if (description != whole["files"][k].value("description", "")) ++shortened;
  }
  EXPECT_GE(shortened, 5) << "too few descriptions were wrapped to show the difference";
}

INSTANTIATE_TEST_SUITE_P(Columns, ListingWrapRoundTrip, ::testing::Values(29, 47, 79),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Wrap" + std::to_string(p.param);
                         });

TEST_F(FsysEndToEnd, ListingWithoutInPlaceTouchesNoDownloadDirectory) {
  copyDemoBoard();
  import();
  std::vector<std::string> before = namesUnder(dir.path() / "FILES");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"listing", "1"},
                                             {"listing", "--format", "text"},
                                             {"listing", "--format", "html", "--out", "page.html"}}) {
    ProcessResult result = fsys(args);
    EXPECT_EQ(result.exitCode, 0) << args.back() << result.err;
  }
  EXPECT_EQ(namesUnder(dir.path() / "FILES"), before);
}

// --in-place killed at each call on the way: every listing is the old one
// or the new one, whole, and never missing; the run after the kill ends
// with the new ones.
class ListingInPlaceKill : public FsysEndToEnd {
 protected:
  ProcessResult listingInPlace(const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<std::pair<std::string, std::string>> variables = environment;
    variables.emplace_back("LD_PRELOAD", TARVICK_KILL_SHIM);
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                               "verify_asan_link_order=0");
    ScopedEnvironment scoped(variables);
    return fsys({"listing", "--in-place", "--header"});
  }
};

TEST_F(ListingInPlaceKill, EveryListingIsWholeAtEveryKillPoint) {
  copyDemoBoard();
  import();
  // Counts that moved on since the listings were written, so that old and
  // new listings differ in every area.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 100;").rfind("sqlite3 failed", 0),
            std::string::npos);
  TempDir pristine;
  copyTree(dir.path() / "FILES", pristine.path() / "FILES");
  const std::map<std::string, std::string> oldListings = listingsOf(dir.path());

  std::string tracePath = (pristine.path() / "trace").string();
  ASSERT_EQ(listingInPlace({{"TARVICK_TRACE", tracePath}}).exitCode, 0);
  const std::map<std::string, std::string> newListings = listingsOf(dir.path());
  ASSERT_NE(newListings, oldListings);
  std::string trace = readFile(tracePath);
  // The calls that write, sync or name the listings and their backups.
  std::vector<long> points;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == 'W' || trace[i] == 'F' || trace[i] == 'N') points.push_back(static_cast<long>(i) + 1);
  ASSERT_GE(std::count(trace.begin(), trace.end(), 'N'), 6) << trace;

  for (long call : points) {
    fs::remove_all(dir.path() / "FILES");
    copyTree(pristine.path() / "FILES", dir.path() / "FILES");
    ProcessResult killed = listingInPlace({{"TARVICK_KILL_AT", std::to_string(call)}});
    ASSERT_EQ(killed.signal, SIGKILL) << "call " << call << " of " << trace;
    std::map<std::string, std::string> held = listingsOf(dir.path());
    ASSERT_EQ(held.size(), oldListings.size()) << "call " << call << ": a listing is missing";
    for (const auto& [area, bytes] : held)
      EXPECT_TRUE(bytes == oldListings.at(area) || bytes == newListings.at(area))
          << "call " << call << ", area " << area << ": a listing is neither the old nor the new one";
    ProcessResult next = fsys({"listing", "--in-place", "--header"});
    ASSERT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(listingsOf(dir.path()), newListings) << "call " << call;
  }
}

// A download directory on a file system that is full: the run says so and
// fails, the listing stays as it was, no backup and no temporary file is
// left. The small file system is a tmpfs of its own, which needs root.
TEST_F(FsysEndToEnd, ListingInPlaceOnAFullDiskLeavesTheOldListing) {
  copyDemoBoard();
  import();
  // Counts that moved on since the listings were written, so that every
  // listing has something to change.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 100;").rfind("sqlite3 failed", 0),
            std::string::npos);
  fs::path games = dir.path() / "FILES/GAMES";
  fs::path mounted = dir.path() / "full";
  fs::create_directories(mounted);
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full-disk test needs root with CAP_SYS_ADMIN";
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mounted};
  // The area's files move to the small file system, the listing with them.
  copyTree(games, mounted);
  fs::remove_all(games);
  fs::create_directory_symlink(mounted, games);
  const std::string old = readFile(mounted / "files.bbs");
  {
    std::ofstream filler(mounted / "filler", std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }
  ProcessResult result = fsys({"listing", "--in-place"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("area 2 Games"), std::string::npos) << result.err;
  EXPECT_EQ(readFile(mounted / "files.bbs"), old);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(mounted)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CHESS.ZIP", "MAZE3D.ZIP", "STARFALL.ZIP", "TETRIS2.ZIP", "files.bbs",
                                             "filler"}));
  // The other areas were written all the same.
  EXPECT_TRUE(fs::exists(dir.path() / "FILES/UTIL/FILES.BBS.bak"));
}

// The same where no file system can be mounted: the kill shim makes every
// write to a listing fail with ENOSPC. No listing is changed, none is lost.
TEST_F(ListingInPlaceKill, WritesFailingWithNoSpaceLeaveEveryListing) {
  copyDemoBoard();
  import();
  // Counts that moved on since the listings were written, so that every
  // listing has something to change.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 100;").rfind("sqlite3 failed", 0),
            std::string::npos);
  const std::map<std::string, std::string> before = listingsOf(dir.path());
  const std::vector<std::string> files = namesUnder(dir.path() / "FILES");
  ProcessResult result = listingInPlace({{"TARVICK_FULL_DISK", "1"}});
  EXPECT_EQ(result.exitCode, 1);
  for (const char* area : {"area 1 Utilities", "area 2 Games", "area 4 Texts"}) {
    EXPECT_NE(result.err.find(std::string("fsys: ") + area + ": cannot write the new listing"),
              std::string::npos)
        << result.err;
  }
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_EQ(listingsOf(dir.path()), before);
  EXPECT_EQ(namesUnder(dir.path() / "FILES"), files) << "a temporary file or backup was left";
}

// --dry-run writes nothing and prints what --in-place then does: applied
// by patch to the old listings, its diff gives the new ones.
TEST_F(FsysEndToEnd, ListingDryRunPrintsTheDiffThatInPlaceThenMakes) {
  copyDemoBoard();
  import();
  fsys({"diz"});  // descriptions for three archives the listings leave without
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = 47 WHERE name = CAST('PKZ204G.EXE' AS BLOB);")
                .rfind("sqlite3 failed", 0),
            std::string::npos);
  const std::vector<std::string> before = namesUnder(dir.path() / "FILES");
  ProcessResult dry = fsys({"listing", "--in-place", "--dry-run"});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  EXPECT_EQ(namesUnder(dir.path() / "FILES"), before) << "--dry-run wrote into a download directory";
  EXPECT_NE(dry.out.find("--- FILES/UTIL/FILES.BBS\n+++ FILES/UTIL/FILES.BBS\n@@ -1,12 +1,15 @@\n"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("\n-PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
                         "+PKZ204G.EXE  [ 47] PKZIP-compatible archiver, version 2.04g. Creates and\r\n"
                         "              |     extracts ZIP archives, with long command-line options.\r\n"),
            std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("\n+HEXVIEW.ZIP  [  2] HEXVIEW"), std::string::npos) << dry.out;

  TempDir patched;
  fs::copy(dir.path() / "FILES", patched.path() / "FILES", fs::copy_options::recursive);
  patched.write("listings.diff", dry.out);
  const std::string patch = "cd '" + patched.str() + "' && patch -p0 --binary --quiet < listings.diff";
  ASSERT_EQ(std::system(patch.c_str()), 0) << dry.out;
  ProcessResult written = fsys({"listing", "--in-place"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(listingsOf(patched.path()), listingsOf(dir.path()));
  // Nothing is left to show.
  ProcessResult again = fsys({"listing", "--in-place", "--dry-run"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(again.out, "");
}

// The words of a text, whatever the blanks and line breaks between them.
std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A FILE_ID.DIZ's lines, as diz stores them, go into the listing as
// continuation lines of the listing's own layout (the demo board has
// FDESCCONT 14), so the board shows them as their author laid them out;
// an import of that listing reads the same words back, and the listing
// then is as the filebase has it.
TEST_F(FsysEndToEnd, ADizsLinesGoIntoTheListingAsContinuationLines) {
  copyDemoBoard();
  import();
  ASSERT_EQ(fsys({"diz"}).exitCode, 0);
  const nlohmann::json taken = nlohmann::json::parse(fsys({"export"}).out);
  ProcessResult written = fsys({"listing", "--in-place"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_NE(readFile(dir.path() / "FILES/UTIL/FILES.BBS")
                .find("\r\nHEXVIEW.ZIP  [  2] HEXVIEW 3.0 - file viewer\r\n"
                      "             |       * hex and ASCII side by side\r\n"
                      "             |       * jumps to any offset\r\n"
                      "             |       * 4 KB, runs from a floppy\r\n"
                      "OLDTOOL.ZIP"),
            std::string::npos)
      << readFile(dir.path() / "FILES/UTIL/FILES.BBS");
  EXPECT_NE(readFile(dir.path() / "FILES/GAMES/files.bbs")
                .find("\r\nSTARFALL.ZIP [  0] \xDB\xDB STARFALL v1.2 \xDB\xDB\r\n"
                      "             + Catch the falling stars before\r\n"
                      "             + they reach the ground. VGA, mouse\r\n"
                      "             + or keyboard, high-score table.\r\n"
                      "             + Shareware from Harbour Soft.\r\n"),
            std::string::npos)
      << readFile(dir.path() / "FILES/GAMES/files.bbs");

  for (const char* suffix : kFilebaseSuffixes) fs::remove(dir.path() / (std::string(kFilebaseFile) + suffix));
  import();
  const nlohmann::json read = nlohmann::json::parse(fsys({"export"}).out);
  ASSERT_EQ(read["files"].size(), taken["files"].size());
  for (std::size_t k = 0; k < taken["files"].size(); ++k)
    EXPECT_EQ(wordsOf(read["files"][k].value("description", "")), wordsOf(taken["files"][k].value("description", "")))
        << taken["files"][k]["name"];
  ProcessResult again = fsys({"listing", "--in-place"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out.find("updated"), std::string::npos) << again.out;
}

// Two areas over one download directory (a board that shows its new files
// in an area of their own as well): one run writes the listing once, from
// both, so its backup is the sysop's listing and not one the run made.
TEST_F(FsysEndToEnd, AreasSharingADirectoryEditItsListingOnce) {
  copyDemoBoard();
  {
    std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
    areas << "AREABEGIN\r\nNAME More games\r\nDLPATH FILES\\GAMES\\\r\nAREAEND\r\n";
  }
  import();
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 1 WHERE area = 5;").rfind("sqlite3 failed", 0),
            std::string::npos);
  const std::string old = readFile(dir.path() / "FILES/GAMES/files.bbs");
  ProcessResult result = fsys({"listing", "--in-place"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("areas 2 Games, 5 More: FILES/GAMES/files.bbs, 4 files, as the filebase has them: not written"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(readFile(dir.path() / "FILES/GAMES/files.bbs"), old) << "the first area's records give the entries";
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GAMES/files.bbs.bak"));
  // A count of the first area that moved on: written once, the backup the listing from before.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 1 WHERE area = 2;").rfind("sqlite3 failed", 0),
            std::string::npos);
  result = fsys({"listing", "--in-place"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("areas 2 Games, 5 More: FILES/GAMES/files.bbs, 4 files: 4 updated, 0 added"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(readFile(dir.path() / "FILES/GAMES/files.bbs.bak"), old);
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GAMES/files.bbs.bak.1"));
  EXPECT_NE(readFile(dir.path() / "FILES/GAMES/files.bbs").find("tetris2.zip  [121]"), std::string::npos);
}

// An area with a PARAMS line is written in its own columns, by listing
// to the terminal and in place alike, and the import reads it back whole;
// the board's columns would cut its long names and refuse the edit.
TEST_F(FsysEndToEnd, AnAreasListingIsWrittenInTheColumnsOfItsParamsFile) {
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n");
  dir.write("long.prm", "FILENAMELEN 30\nDLCOUNTERSTART 0\nDLCOUNTERLEN 0\nFDESCSTART 32\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Short\nDLPATH SHORT\nAREAEND\n"
                          "AREABEGIN\nNAME Long\nDLPATH LONG\nPARAMS long.prm\nAREAEND\n");
  dir.write("SHORT/FILES.BBS", "FOO.ZIP      [  3] A foo archive\r\n");
  dir.write("SHORT/FOO.ZIP", "x");
  dir.write("LONG/FILES.BBS", "Norton_Commander_5_full.zip    The file manager\r\n");
  dir.write("LONG/Norton_Commander_5_full.zip", "x");
  import();

  ProcessResult listed = fsys({"listing", "--format", "files-bbs"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("\nFOO.ZIP      [  3] A foo archive\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("\nNorton_Commander_5_full.zip    The file manager\n"), std::string::npos) << listed.out;

  ASSERT_EQ(sqlite3(dir.str(), "UPDATE descriptions SET description = 'The file manager, whole' WHERE file_id = 2;")
                .rfind("sqlite3 failed", 0),
            std::string::npos);
  ProcessResult written = fsys({"listing", "--in-place"});
  ASSERT_EQ(written.exitCode, 0) << written.err;
  EXPECT_EQ(readFile(dir.path() / "LONG/FILES.BBS"), "Norton_Commander_5_full.zip    The file manager, whole\r\n");

  for (const char* suffix : kFilebaseSuffixes) fs::remove(dir.path() / (std::string(kFilebaseFile) + suffix));
  import();
  const nlohmann::json read = nlohmann::json::parse(fsys({"export"}).out);
  ASSERT_EQ(read["files"].size(), 2u) << read.dump();
  EXPECT_EQ(read["files"][1]["name"], "Norton_Commander_5_full.zip");
  EXPECT_EQ(read["files"][1]["description"], "The file manager, whole");
}

// Two areas over one directory that read its listing in different
// columns: no one listing is right for both, so it is left as it is.
TEST_F(FsysEndToEnd, AreasSharingAListingInDifferentColumnsLeaveItAsItIs) {
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n");
  dir.write("long.prm", "FILENAMELEN 30\nDLCOUNTERSTART 0\nDLCOUNTERLEN 0\nFDESCSTART 32\n");
  dir.write("File_Areas", "AREABEGIN\nNAME Short\nDLPATH SAME\nAREAEND\n"
                          "AREABEGIN\nNAME Long\nDLPATH SAME\nPARAMS long.prm\nAREAEND\n");
  const std::string listing = "FOO.ZIP      [  3] A foo archive\r\n";
  dir.write("SAME/FILES.BBS", listing);
  dir.write("SAME/FOO.ZIP", "x");
  import();
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = 4 WHERE area = 1;").rfind("sqlite3 failed", 0),
            std::string::npos);
  ProcessResult written = fsys({"listing", "--in-place"});
  EXPECT_EQ(written.exitCode, 3) << written.err;
  EXPECT_NE(written.err.find("share it but read it in different columns (tarvick.prm, long.prm)"), std::string::npos)
      << written.err;
  EXPECT_EQ(readFile(dir.path() / "SAME/FILES.BBS"), listing);
}

// Backups that rotate and a directory two areas share, killed at each call
// that writes, syncs or names a file: at every point each listing is the
// old or the new one and no version is lost (the listing and its backups
// still hold the listing and both backups from before), and the run after
// the kill ends where a run never killed ends, backups included.
TEST_F(ListingInPlaceKill, BackupsRotateWithoutLossAtEveryKillPoint) {
  copyDemoBoard();
  {
    std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
    areas << "AREABEGIN\r\nNAME More games\r\nDLPATH FILES\\GAMES\r\nAREAEND\r\n";
  }
  import();
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 100;").rfind("sqlite3 failed", 0),
            std::string::npos);
  // Two older versions of every listing are kept already.
  for (const auto& [path, bytes] : listingVersionsOf(dir.path())) {
    dir.write("FILES/" + path + ".bak", "the version before of " + path + "\r\n");
    dir.write("FILES/" + path + ".bak.1", "the version before that\r\n");
  }
  const std::map<std::string, std::string> before = listingVersionsOf(dir.path());
  TempDir pristine;
  copyTree(dir.path() / "FILES", pristine.path() / "FILES");

  const std::string tracePath = (pristine.path() / "trace").string();
  ProcessResult whole = listingInPlace({{"TARVICK_TRACE", tracePath}});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 3) << whole.out;
  const std::map<std::string, std::string> after = listingVersionsOf(dir.path());
  const std::vector<std::string> listings = {"UTIL/FILES.BBS", "GAMES/files.bbs", "TEXTS/Files.Bbs"};
  for (const std::string& listing : listings) {
    EXPECT_EQ(after.at(listing + ".bak"), before.at(listing)) << listing;
    EXPECT_EQ(after.at(listing + ".bak.1"), before.at(listing + ".bak")) << listing;
    EXPECT_EQ(after.at(listing + ".bak.2"), before.at(listing + ".bak.1")) << listing;
  }
  const std::string trace = readFile(tracePath);
  std::vector<long> points;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == 'W' || trace[i] == 'F' || trace[i] == 'N') points.push_back(static_cast<long>(i) + 1);
  ASSERT_GE(std::count(trace.begin(), trace.end(), 'N'), 15) << trace;

  for (long call : points) {
    fs::remove_all(dir.path() / "FILES");
    copyTree(pristine.path() / "FILES", dir.path() / "FILES");
    ProcessResult killed = listingInPlace({{"TARVICK_KILL_AT", std::to_string(call)}});
    ASSERT_EQ(killed.signal, SIGKILL) << "call " << call << " of " << trace;
    const std::map<std::string, std::string> held = listingVersionsOf(dir.path());
    for (const std::string& listing : listings) {
      ASSERT_TRUE(held.count(listing)) << "call " << call << ": " << listing << " is missing";
      EXPECT_TRUE(held.at(listing) == before.at(listing) || held.at(listing) == after.at(listing))
          << "call " << call << ": " << listing << " is neither the old nor the new one";
      std::multiset<std::string> kept;
      for (const char* suffix : {"", ".bak", ".bak.1", ".bak.2"})
        if (held.count(listing + suffix)) kept.insert(held.at(listing + suffix));
      for (const char* suffix : {"", ".bak", ".bak.1"})
        EXPECT_TRUE(kept.count(before.at(listing + suffix)))
            << "call " << call << ": the version " << listing << suffix << " had is lost";
    }
    ProcessResult next = listingInPlace({});
    ASSERT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(listingVersionsOf(dir.path()), after) << "call " << call;
  }
}

}  // namespace
}  // namespace tarvick::testing
