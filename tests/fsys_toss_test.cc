// fsys toss with the real programs, in the weekly cycle: the files a file
// echo sent are tossed into their areas, the listings written back in
// place, the board imported again and its duplicates pruned, and every
// tossed file keeps one record with the description its TIC gave it.
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;

// Gives the CRC-32 as eight upper-case hex digits, padded with zeros on the left; with the closing
// NUL that fills the nine bytes of `text` exactly.
std::string crcOf(const std::string& bytes) {
  char text[9];
  std::snprintf(text, sizeof text, "%08lX",
                ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return text;
}

// The tests begin with listings and files on disk but no filebase, so each calls import() before
// it tosses.
class FsysTossTest : public FsysEndToEnd {
 protected:
  // Two echo areas in the listing columns of the demo board, continuation
  // lines among them, and a third area without a tag.
  void SetUp() override {
    FsysEndToEnd::SetUp();
    // Names stand in columns 1 to 12, the bracketed counter in 14 to 18, descriptions from 20. A
    // continuation line has its bar in column 14 and its text from column 20, as under CHESS.ZIP
    // below.
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n"
                             "FDESCCONT 14\n");
    // The order here gives the area numbers the tests expect: 1 Nodelist, 2 Games, 3 Local.
    dir.write("File_Areas",
              "AREABEGIN\r\nNAME Nodelist\r\nDLPATH FILES\\NODE\r\nTAG NODEDIFF\r\nAREAEND\r\n"
              "AREABEGIN\r\nNAME Games\r\nDLPATH FILES\\GAMES\r\nTAG fsx_games\r\nAREAEND\r\n"
              "AREABEGIN\r\nNAME Local\r\nDLPATH FILES\\LOCAL\r\nAREAEND\r\n");
    dir.write("FILES/NODE/FILES.BBS", "NODEDIFF.Z10 [  7] Last week's differences\r\n");
    dir.write("FILES/NODE/NODEDIFF.Z10", "last week");
    dir.write("FILES/GAMES/FILES.BBS",
              "CHESS.ZIP    [ 12] Chess for two, with a clock and an\r\n"
              "             |     opening book\r\n");
    dir.write("FILES/GAMES/CHESS.ZIP", "chess");
    // The same name as in Nodelist, so that a Replaces which reached beyond its own area would
    // show.
    dir.write("FILES/LOCAL/FILES.BBS", "NODEDIFF.Z10 [  1] A copy the sysop keeps\r\n");
    dir.write("FILES/LOCAL/NODEDIFF.Z10", "kept copy");
    dir.write("passwords", "2:5020/1 SECRET\n");
  }

  // Puts a payload and its TIC into inbound. Size and Crc are worked out from the payload, so they
  // always agree with it; `lines` is appended as it stands and must bring its own line ends.
  // Origin and From differ on purpose, to tell which of them becomes the uploader.
  void pair(const std::string& ticName, const std::string& area, const std::string& file, const std::string& payload,
            const std::string& lines) {
    dir.write("inbound/" + file, payload);
    dir.write("inbound/" + ticName, "Area " + area + "\r\nFile " + file + "\r\nSize " +
                                        std::to_string(payload.size()) + "\r\nCrc " + crcOf(payload) +
                                        "\r\nOrigin 2:2/0\r\nFrom 2:5020/1\r\nPw secret\r\n" + lines);
  }

  // The exported records by area number and name, such as "2 TETRIS.ZIP". The id is dropped
  // because a record's number is no part of what is compared. A map would silently swallow a
  // second record of the same key, so that is checked before each one is stored.
  std::map<std::string, json> files() {
    ProcessResult run = fsys({"export", "--format", "json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, json> byName;
    const json doc = json::parse(run.out);
    for (json file : doc["files"]) {
      file.erase("id");
      const std::string key = std::to_string(file["area"].get<int>()) + " " + file["name"].get<std::string>();
      EXPECT_FALSE(byName.count(key)) << "two records of " << key;
      byName[key] = file;
    }
    return byName;
  }
};

TEST_F(FsysTossTest, TheWeeklyCycleKeepsEveryTossedFileWithItsDescription) {
  import();
  // Carries both Desc and Ldesc; the description checked below is made of the Ldesc lines alone.
  pair("N1.TIC", "NODEDIFF", "NODEDIFF.Z17", "this week's differences",
       "Desc Nodediff 17\r\nLdesc Weekly differences to the nodelist: apply them to last week's\r\n"
       "Ldesc list with the nodelist compiler of your choice, then compile the new one.\r\nReplaces NODEDIFF.*\r\n");
  // The tag is in capitals here and in small letters in File_Areas, and the keyword `desc` is in
  // small letters: neither may matter.
  pair("G1.TIC", "FSX_GAMES", "TETRIS.ZIP", "falling blocks", "desc Falling blocks\r\n");
  pair("G2.TIC", "fsx_games", "MAZE.ZIP", "a maze", "");
  ProcessResult tossed = fsys({"toss", "--passwords", "passwords"});
  ASSERT_EQ(tossed.exitCode, 0) << tossed.out << tossed.err;
  // The report goes by TIC name, not by the order in which the pairs were written above; its last
  // field is empty unless a file was replaced.
  EXPECT_EQ(tossed.out,
            "G1.TIC\ttossed\t2 Games\tTETRIS.ZIP\t\n"
            "G2.TIC\ttossed\t2 Games\tMAZE.ZIP\t\n"
            "N1.TIC\ttossed\t1 Nodelist\tNODEDIFF.Z17\treplaced NODEDIFF.Z10\n");
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "FILES/NODE/NODEDIFF.Z10"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "FILES/LOCAL/NODEDIFF.Z10"));
  EXPECT_EQ(readFile(dir.path() / "FILES/GAMES/FILES.BBS"),
            "CHESS.ZIP    [ 12] Chess for two, with a clock and an\r\n"
            "             |     opening book\r\n"
            "TETRIS.ZIP   [  0] Falling blocks\r\n"
            "MAZE.ZIP     [  0]\r\n");
  const std::map<std::string, json> afterToss = files();
  // Three imported records and three tossed ones, less the replaced NODEDIFF.Z10, make five.
  ASSERT_EQ(afterToss.size(), 5u);
  // The second Ldesc line is too long for one stored line and wraps before "the new one."; each
  // line after the first begins with a space.
  EXPECT_EQ(afterToss.at("1 NODEDIFF.Z17")["description"].get<std::string>(),
            "Weekly differences to the nodelist: apply them to last week's\n list with the nodelist compiler of "
            "your choice, then compile\n the new one.");
  EXPECT_EQ(afterToss.at("1 NODEDIFF.Z17")["uploader"], "2:2/0");
  EXPECT_EQ(afterToss.at("3 NODEDIFF.Z10")["description"], "A copy the sysop keeps");

  // The listings are written before the import because the import takes its descriptions from
  // them. It registers the listed files again, and the prune then brings each back to one record.
  ProcessResult listing = fsys({"listing", "--in-place"});
  ASSERT_EQ(listing.exitCode, 0) << listing.err;
  import();
  ProcessResult pruned = fsys({"prune", "--duplicates"});
  ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
  EXPECT_EQ(integrityCheck(dir.str()), "ok\n");
  const std::map<std::string, json> afterCycle = files();
  // Equal sizes, together with every old key being found below, mean that no record was added
  // either.
  ASSERT_EQ(afterCycle.size(), afterToss.size());
  for (const auto& [key, file] : afterToss) {
    ASSERT_TRUE(afterCycle.count(key)) << key << " was lost in the cycle";
    for (const char* field : {"description", "size", "area", "pathIndex"})
      EXPECT_EQ(afterCycle.at(key)[field], file[field]) << key << ": " << field;
  }
  // Nothing more came: the next toss has nothing to do.
  ProcessResult again = fsys({"toss", "--passwords", "passwords"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "");
}

// While another program writes the filebase (an import), toss waits as
// the import's own busy wait does, then stops having moved nothing, and
// says why; the next run tosses.
TEST_F(FsysTossTest, HeldOffByAnImportItMovesNothing) {
  import();
  pair("G1.TIC", "FSX_GAMES", "TETRIS.ZIP", "falling blocks", "Desc Falling blocks\r\n");
  // BEGIN IMMEDIATE takes SQLite's write lock at once rather than at the first write. The printed
  // marker is awaited so that toss cannot start before the lock is held.
  SqliteSession importing(dir.str());
  importing.send("BEGIN IMMEDIATE;\nINSERT INTO paths VALUES (99, 'HELD');\n.print locked\n");
  ASSERT_NE(importing.readUntil("locked").find("locked"), std::string::npos);
  ProcessResult held = fsys({"toss", "--passwords", "passwords"});
  EXPECT_EQ(held.exitCode, 1) << held.out << held.err;
  EXPECT_NE(held.err.find("fsys: "), std::string::npos) << held.err;
  EXPECT_NE(held.err.find("another program"), std::string::npos) << held.err;
  // A moved file would not come back with a rolled-back transaction, so the disk is checked on
  // both sides: the pair still in inbound, nothing in the area's directory.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "inbound/G1.TIC"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "inbound/TETRIS.ZIP"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "FILES/GAMES/TETRIS.ZIP"));
  // The rollback drops the HELD row and frees the lock; waiting for "done" keeps the next toss
  // from meeting it.
  importing.send("ROLLBACK;\n.print done\n");
  EXPECT_NE(importing.readUntil("done").find("done"), std::string::npos);
  EXPECT_EQ(importing.finish(), 0);
  ProcessResult later = fsys({"toss", "--passwords", "passwords"});
  EXPECT_EQ(later.exitCode, 0) << later.err;
  EXPECT_EQ(files().count("2 TETRIS.ZIP"), 1u);
}

}  // namespace
}  // namespace tarvick::testing
