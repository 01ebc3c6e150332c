// fsys check on a small board built to hold every case it reports, each
// exactly once, and on the ways its configuration can be missing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;
using testing::runTool;

// A listing line: the name in columns 1-40, the description from 42.
std::string entry(const std::string& name, const std::string& description = "A file") {
  // Padding to 41 characters puts the description in column 42. An empty name leaves the name
  // columns blank, which makes a continuation line, and a name of 40 characters still gets one
  // space after it.
  std::string line = name;
  if (line.size() < 41) line.resize(41, ' ');
  return line + description + "\r\n";
}

// Every entry of the tree with its size and modification time, to show
// that check changed nothing.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> seen;
  // The iterator yields what lies below the root but not the root itself, so the root's own time,
  // which changes when -wal and -shm files come and go in it, is not compared.
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    if (name.rfind("filebase.db-", 0) == 0) continue;  // the read-only open's own -wal/-shm
    std::error_code ignored;
    // A directory has no size to compare, but its time still shows an entry added or removed in
    // it. For a file the time also catches a rewrite that keeps the size.
    std::string what = e.is_regular_file(ignored) ? std::to_string(e.file_size(ignored)) : "dir";
    auto time = std::filesystem::last_write_time(e.path(), ignored).time_since_epoch().count();
    seen[e.path().string()] = what + "@" + std::to_string(time);
  }
  return seen;
}

// Holds a board of seven areas: one full of findings, five whose listing cannot be used, and one
// with nothing to report. Tests that need another board overwrite or remove single files before
// running the tool.
class CheckBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("tarvick.prm",
              "FILENAMESTART 1\nFILENAMELEN 40\nDLCOUNTERSTART 0\nFDESCSTART 42\n");
    // 255 characters by itself; the board's directory in front of it takes the path past the limit
    // of 259.
    const std::string longPath = "LONG\\" + std::string(250, 'x');
    // Areas are numbered from 1 in the order of this file, so area 2, Full, is areas[1] in the
    // JSON. Inserting or moving an area shifts the indexes and numbers the tests expect.
    dir.write("File_Areas",
              "AREABEGIN\nNAME NoPath\nAREAEND\n"
              "AREABEGIN\nNAME Full\nDLPATH AREAS\\FULL\nAREAEND\n"
              "AREABEGIN\nNAME NoListing\nDLPATH AREAS\\EMPTY\nAREAEND\n"
              "AREABEGIN\nNAME DirListing\nDLPATH AREAS\\ODD\nAREAEND\n"
              "AREABEGIN\nNAME TooLongPath\nDLPATH " + longPath + "\nAREAEND\n"
              "AREABEGIN\nNAME NoDirectory\nDLPATH AREAS\\NOWHERE\nAREAEND\n"
              "AREABEGIN\nNAME Clean\nDLPATH AREAS\\CLEAN\nAREAEND\n");
    std::string full;
    full += "========================================\r\n";               // separator
    full += " Utilities for the board\r\n";                              // header
    full += entry("GOOD.ZIP");                                           // registered
    full += entry("", "   continued description");                       // continuation
    full += entry("GONE.ZIP");                                           // not on disk
    full += entry("good2.zip");                                          // case only
    full += entry("AGAIN.ZIP");                                          // in the filebase
    full += entry("TWICE.ZIP");
    full += entry("TWICE.ZIP");                                          // listed twice
    full += entry("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ZIP");            // 40 characters
    // 41 characters of name and padding plus 5000 of description are well over the limit of 4094.
    full += entry("LONGLINE.ZIP", std::string(5000, 'd'));               // cut line
    full += "Utilities -- see the other areas\r\n";                      // header words
    dir.write("AREAS/FULL/FILES.BBS", full);
    // GONE.ZIP is left out on purpose, as is the 40-character name. EXTRA.ZIP, .hidden and
    // FILES.BAK are in no line of the listing, but only EXTRA.ZIP is expected as not listed.
    for (const char* name : {"GOOD.ZIP", "GOOD2.ZIP", "AGAIN.ZIP", "TWICE.ZIP", "LONGLINE.ZIP",
                             "EXTRA.ZIP", ".hidden", "FILES.BAK"})
      dir.write(std::string("AREAS/FULL/") + name, "x");
    // A subdirectory is no file to be listed, so it must not turn up among the findings either.
    std::filesystem::create_directories(dir.path() / "AREAS/FULL/SUBDIR");
    std::filesystem::create_directories(dir.path() / "AREAS/EMPTY");
    // A directory bearing the listing's name, in lower case: the search finds it regardless of
    // case and must then refuse it because it is not a regular file.
    std::filesystem::create_directories(dir.path() / "AREAS/ODD/files.bbs");
    dir.write("AREAS/CLEAN/FILES.BBS", entry("ONE.ZIP") + entry("TWO.ZIP"));
    dir.write("AREAS/CLEAN/ONE.ZIP", "1");
    dir.write("AREAS/CLEAN/TWO.ZIP", "22");
    // The number after each name is its area. AGAIN.ZIP is in area 2, which is Full, and so counts
    // as registered again; ONE.ZIP is in area 1, while the listing naming it belongs to area 7.
    testing::writeFilebase(dir, {"AREAS\\FULL"}, {{"AGAIN.ZIP", 2}, {"ONE.ZIP", 1}});
  }

  // Runs check in JSON with any extra arguments after the common ones. The exit code goes to
  // lastExit, so it must be read before the next call; anything on stderr fails the test.
  json checkJson(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"check", "--format", "json", "-d", dir.str()};
    args.insert(args.end(), extra.begin(), extra.end());
    auto run = runTool(args);
    lastExit = run.exitCode;
    EXPECT_EQ(run.err, "");
    return json::parse(run.out);
  }

  // Takes lists of plain strings as well as lists of objects, from which it picks the given key,
  // so findings of either form compare with one vector of names.
  static std::vector<std::string> names(const json& list, const char* key = "name") {
    std::vector<std::string> out;
    for (const auto& item : list) out.push_back(item.is_string() ? item : item[key]);
    return out;
  }

  tarvick::testing::TempDir dir;
  int lastExit = -1;
};

TEST_F(CheckBoard, ReportsEveryCaseOnce) {
  json doc = checkJson();
  EXPECT_EQ(lastExit, 3);
  EXPECT_TRUE(doc["needsAttention"]);
  ASSERT_EQ(doc["areas"].size(), 7u);
  const json& full = doc["areas"][1];
  EXPECT_EQ(full["area"], 2);
  EXPECT_EQ(full["name"], "Full");
  EXPECT_EQ(full["lines"], 12);
  EXPECT_EQ(full["otherLines"], 4);
  EXPECT_EQ(names(full["registered"]),
            (std::vector<std::string>{"GOOD.ZIP", "good2.zip", "AGAIN.ZIP", "TWICE.ZIP",
                                      "TWICE.ZIP", "LONGLINE.ZIP"}));
  EXPECT_EQ(names(full["notOnDisk"]), std::vector<std::string>{"GONE.ZIP"});
  EXPECT_EQ(full["notOnDisk"][0]["line"], 5);
  EXPECT_EQ(names(full["notListed"]), std::vector<std::string>{"EXTRA.ZIP"});
  // Only the later line of a name listed twice is named here; both lines of TWICE.ZIP are among
  // the registered.
  EXPECT_EQ(names(full["registeredAgain"]),
            (std::vector<std::string>{"AGAIN.ZIP", "TWICE.ZIP"}));
  EXPECT_EQ(full["registeredAgain"][0]["reason"], "already in the filebase");
  // This board sets no FDESCCONT, and the wording depends on that: with the keyword each record
  // keeps the description of its own line.
  EXPECT_EQ(full["registeredAgain"][1]["reason"],
            "listed before in line 8; only the newest record gets a description, that of the last line naming the "
            "file: the record of line 8 gets none");
  EXPECT_EQ(names(full["tooLong"]),
            std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.ZIP"});
  // A cut line is a finding but still registers its file: LONGLINE.ZIP is in the list above.
  EXPECT_EQ(full["cutLines"], json::array({11}));
  ASSERT_EQ(full["caseDiffers"].size(), 1u);
  EXPECT_EQ(full["caseDiffers"][0]["listed"], "good2.zip");
  EXPECT_EQ(full["caseDiffers"][0]["onDisk"], "GOOD2.ZIP");
  EXPECT_TRUE(full["needsAttention"]);

  // The areas whose listing cannot be used, each with its reason.
  const std::vector<std::pair<std::size_t, std::string>> unusable = {
      {0, "the area has no download path (DLPATH)"},
      {2, "no FILES.BBS in " + dir.str() + "/AREAS/EMPTY"},
      {3, dir.str() + "/AREAS/ODD/files.bbs is not a regular file"},
      {4, "is longer than 259 characters"},
      {5, "the download directory " + dir.str() + "/AREAS/NOWHERE does not exist"},
  };
  // The reasons are searched for, not compared whole, since the one for the long path gives only
  // the end of its message.
  for (const auto& [index, reason] : unusable) {
    const json& area = doc["areas"][index];
    EXPECT_TRUE(area["listing"].is_null()) << index;
    EXPECT_NE(area["listingProblem"].get<std::string>().find(reason), std::string::npos)
        << area["listingProblem"];
    EXPECT_TRUE(area["needsAttention"]) << index;
  }
  const json& clean = doc["areas"][6];
  EXPECT_FALSE(clean["needsAttention"]);
  EXPECT_EQ(names(clean["registered"]), (std::vector<std::string>{"ONE.ZIP", "TWO.ZIP"}));
  EXPECT_TRUE(clean["registeredAgain"].empty()) << "ONE.ZIP is in the filebase, but in area 1";
  // 6 files from Full and 2 from Clean. The six areas are Full and the five with an unusable
  // listing.
  EXPECT_EQ(doc["total"]["registered"], 8);
  EXPECT_EQ(doc["total"]["areasNeedingAttention"], 6);
}

TEST_F(CheckBoard, OneAreaByNameAndExitCodeZeroWhenClean) {
  // The name is matched without regard to case. The six areas needing attention are outside the
  // selection and must not affect the exit code.
  json doc = checkJson({"--area", "clean"});
  EXPECT_EQ(lastExit, 0);
  ASSERT_EQ(doc["areas"].size(), 1u);
  // The area keeps its number from the area file, although it is the only element of the array.
  EXPECT_EQ(doc["areas"][0]["area"], 7);
  auto text = runTool({"check", "--area", "7", "-d", dir.str()});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // The whole output is compared, so a clean area must not print a line for a finding it does not
  // have.
  EXPECT_EQ(text.out,
            "area 7 Clean (AREAS\\CLEAN): " + dir.str() + "/AREAS/CLEAN/FILES.BBS, 2 lines\n"
            "  2 would be registered\n"
            "total: 1 area, 2 files would be registered; nothing needs attention\n");
}

TEST_F(CheckBoard, TheSummaryNamesTheFindingsAndVerboseTheirLines) {
  auto run = runTool({"check", "--area", "Full", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3);
  const std::string& out = run.out;
  for (const char* line : {
           "  6 would be registered; 4 header, separator or continuation lines\n",
           "  1 listed but not on disk: GONE.ZIP\n",
           "  1 on disk but not listed: EXTRA.ZIP\n",
           "  2 would be registered again (a second record of the name): AGAIN.ZIP, TWICE.ZIP\n",
           "  1 line cut at the line-length limit (4094 characters): 11\n",
           "total: 1 area, 6 files would be registered; 1 area needs attention\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\nin\n" << out;
  // A difference in case is marked as information, because the file is found and registered all
  // the same.
  EXPECT_NE(out.find("differs from the disk's in case only) [information]: good2.zip"),
            std::string::npos)
      << out;
  // With -v each name gets a line of its own with its line number in the listing, where the
  // summary joins the names with commas.
  auto verbose = runTool({"check", "-v", "--area", "2", "-d", dir.str()});
  EXPECT_NE(verbose.out.find("    GONE.ZIP (line 5)\n"), std::string::npos) << verbose.out;
  EXPECT_NE(verbose.out.find("    TWICE.ZIP (line 9): listed before in line 8; only the newest record gets a "
                                "description, that of the last line naming the file: the record of line 8 "
                                "gets none\n"),
            std::string::npos)
      << verbose.out;
  EXPECT_NE(verbose.out.find("    good2.zip (line 6): on disk GOOD2.ZIP\n"), std::string::npos);
}

// Each area is checked whole whether its directory was listed for it, ahead
// of it beside the area before, or for an earlier area of the same
// directory.
TEST_F(CheckBoard, AreasSharingADirectoryAreEachCheckedWhole) {
  // Three areas share one directory, the last spelling it with a slash and a trailing slash. Full
  // stands between them, so the shared directory is needed again after another one has been
  // checked.
  dir.write("File_Areas",
            "AREABEGIN\nNAME Clean\nDLPATH AREAS\\CLEAN\nAREAEND\n"
            "AREABEGIN\nNAME Full\nDLPATH AREAS\\FULL\nAREAEND\n"
            "AREABEGIN\nNAME CleanAgain\nDLPATH AREAS\\CLEAN\nAREAEND\n"
            "AREABEGIN\nNAME CleanOnceMore\nDLPATH AREAS/CLEAN/\nAREAEND\n");
  dir.write("AREAS/CLEAN/NEW.ZIP", "3");
  // The fixture's filebase goes first, so that the new one is built afresh for the areas as they
  // are numbered now: Clean is 1 and Full stays 2.
  std::filesystem::remove(dir.path() / "filebase.db");
  testing::writeFilebase(dir, {"AREAS\\CLEAN", "AREAS\\FULL"}, {{"ONE.ZIP", 1}, {"AGAIN.ZIP", 2}});
  json doc = checkJson();
  ASSERT_EQ(doc["areas"].size(), 4u);
  // NEW.ZIP must be reported in each of the three areas, not only in the first to use the
  // directory.
  for (std::size_t i : {0u, 2u, 3u}) {
    const json& area = doc["areas"][i];
    EXPECT_EQ(names(area["registered"]), (std::vector<std::string>{"ONE.ZIP", "TWO.ZIP"})) << i;
    EXPECT_EQ(names(area["notListed"]), std::vector<std::string>{"NEW.ZIP"}) << i;
    // ONE.ZIP is in the filebase in area 1 alone.
    EXPECT_EQ(names(area["registeredAgain"]), i == 0 ? std::vector<std::string>{"ONE.ZIP"} : std::vector<std::string>{})
        << i;
  }
  EXPECT_EQ(names(doc["areas"][1]["notListed"]), std::vector<std::string>{"EXTRA.ZIP"});
  EXPECT_EQ(names(doc["areas"][1]["registeredAgain"]), (std::vector<std::string>{"AGAIN.ZIP", "TWICE.ZIP"}));
}

TEST_F(CheckBoard, ChangesNothing) {
  auto before = snapshot(dir.path());
  // Both output formats run between the snapshots, so a change made by either would show.
  runTool({"check", "-d", dir.str()});
  runTool({"check", "--format", "json", "-d", dir.str()});
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST_F(CheckBoard, WithoutAFilebaseNothingIsRegisteredAgain) {
  std::filesystem::remove(dir.path() / "filebase.db");
  json doc = checkJson({"--area", "Full"});
  EXPECT_TRUE(doc["filebase"].is_null());
  // AGAIN.ZIP drops out because only the filebase knew it, while TWICE.ZIP stays, its first record
  // coming from the listing itself.
  EXPECT_EQ(names(doc["areas"][0]["registeredAgain"]), std::vector<std::string>{"TWICE.ZIP"});
  // Looking for the filebase must not create an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "filebase.db"));
}

TEST_F(CheckBoard, NeedsTheAreaAndParameterFiles) {
  // Each case either removes a file from the board or, with nullptr, leaves the board whole and
  // points an option at a path that does not exist.
  const struct {
    const char* remove;
    std::vector<std::string> extra;
    const char* message;
  } cases[] = {
      {"File_Areas", {}, "fsys: no area file "},
      {"tarvick.prm", {}, "fsys: cannot open the parameter file "},
      {nullptr, {"--areas", "/nonexistent/AREAS"}, "fsys: no area file /nonexistent/AREAS"},
      {nullptr, {"--params", "/nonexistent/P.PRM"},
       "fsys: cannot open the parameter file /nonexistent/P.PRM"},
  };
  for (const auto& c : cases) {
    // Every case works on its own copy, so a file removed for one is still there for the next.
    tarvick::testing::TempDir copy;
    std::filesystem::copy(dir.path(), copy.path(), std::filesystem::copy_options::recursive);
    if (c.remove) std::filesystem::remove(copy.path() / c.remove);
    std::vector<std::string> args{"check", "-d", copy.str()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto run = runTool(args);
    // 1 is the exit code for a check that could not be made, as opposed to 3 for one that found
    // something; nothing may be printed on stdout then.
    EXPECT_EQ(run.exitCode, 1) << c.message;
    EXPECT_EQ(run.out, "");
    // rfind from position 0 matches at the start only, so the message must be the first thing on
    // stderr.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // Other commands go on without the area file; check does not.
    EXPECT_EQ(run.err.find("shown by number"), std::string::npos) << run.err;
  }
}

TEST_F(CheckBoard, AnAreaFileTarvickRefusesIsAnError) {
  // The second AREABEGIN comes before the first area's AREAEND. The file exists and can be read,
  // so the error is about its content.
  dir.write("File_Areas", "AREABEGIN\nNAME A\nAREABEGIN\nAREAEND\n");
  auto run = runTool({"check", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("AREABEGIN inside an area"), std::string::npos) << run.err;
}

// Names that differ in case only are one file to the import's name match:
// a listing that spells a file otherwise than the filebase, or twice in
// two cases, gives it a second record, which check names with the
// spelling it doubles.
TEST(CheckSpellings, NamesASecondRecordOfOneFileUnderAnotherSpelling) {
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 40\nDLCOUNTERSTART 0\nFDESCSTART 42\n");
  dir.write("File_Areas",
            "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\nAREABEGIN\nNAME Games\nDLPATH TWO\nAREAEND\n");
  dir.write("ONE/FILES.BBS", entry("disked.zip") + entry("HEXVIEW.ZIP") + entry("hexview.zip") + entry("Maze.Zip"));
  for (const char* name : {"DISKED.ZIP", "HEXVIEW.ZIP", "MAZE.ZIP"}) dir.write(std::string("ONE/") + name, "x");
  dir.write("TWO/FILES.BBS", "");
  // The filebase already holds two spellings of DISKED.ZIP in area 1, and the message is expected
  // to name the first. Maze.Zip has its record in area 2, which does not count for a listing of
  // area 1.
  testing::writeFilebase(dir, {"ONE", "TWO"}, {{"DISKED.ZIP", 1}, {"Disked.Zip", 1}, {"maze.zip", 2}});
  auto run = runTool({"check", "--format", "json", "--area", "1", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 3) << run.err;
  const json again = json::parse(run.out)["areas"][0]["registeredAgain"];
  ASSERT_EQ(again.size(), 2u) << again.dump(2) << "\nMaze.Zip is in the filebase in another area only";
  EXPECT_EQ(again[0]["name"], "disked.zip");
  EXPECT_EQ(again[0]["line"], 1);
  EXPECT_EQ(again[0]["reason"],
            "already in the filebase as DISKED.ZIP, the same file on disk: fsys prune --duplicates merges the records");
  EXPECT_EQ(again[1]["name"], "hexview.zip");
  EXPECT_EQ(again[1]["line"], 3);
  EXPECT_EQ(again[1]["reason"],
            "listed before as HEXVIEW.ZIP in line 2, the same file on disk: fsys prune --duplicates merges the "
            "records");
  auto text = runTool({"check", "-v", "--area", "1", "-d", dir.str()});
  EXPECT_NE(text.out.find("  2 would be registered again (a second record of the name):\n"
                          "    disked.zip (line 1): already in the filebase as DISKED.ZIP, the same file on disk: fsys "
                          "prune --duplicates merges the records\n"),
            std::string::npos)
      << text.out;
}

}  // namespace
}  // namespace tarvick::fsys_tool
