// fsys export --format csv on names and descriptions with commas, double
// quotes, line feeds and CP437 bytes, imported by the real tarvick.
#include <nlohmann/json.hpp>

#include "fsys_e2e_support.h"

namespace tarvick::testing {
namespace {

using nlohmann::json;

// Reads CSV as RFC 4180 writes it: records end in CR LF, a quoted field may
// hold anything, "" in it is one double quote.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
  // A reader of one character at a time with a single state, inside or outside quotes. Commas and
  // line ends separate only outside; inside they are data.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Has to come before the test for a closing quote. The field "SAY""HI"".ZIP" gives
      // SAY"HI".ZIP, whereas without this branch the first quote of a pair would end the quoted
      // part.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // The pair ends both the field and the record. A CR or LF by itself falls through to the
      // last branch and becomes part of the field.
      record.push_back(field);
      field.clear();
      records.push_back(record);
      record.clear();
      // Steps over the LF, which would otherwise begin the next record's first field.
      ++i;
    } else {
      field += c;
    }
  }
  // These are EXPECTs because googletest's ASSERT macros return without a value, which a function
  // returning a vector does not allow.
  EXPECT_FALSE(quoted) << "an unclosed quote";
  // Text after the last line end would be missing from records, so it is reported here instead of
  // being dropped silently.
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no CR LF";
  return records;
}

class FsysCsvTest : public FsysEndToEnd {
 protected:
  void SetUp() override {
    // The base comes first, since it prepares the directory and may decide to skip. A skip returns
    // only from the base's own SetUp, hence the test for it on the next line.
    FsysEndToEnd::SetUp();
    if (IsSkipped()) return;
    dir.write("tarvick.prm",
              "FILENAMESTART 1\r\nFILENAMELEN 12\r\nDLCOUNTERSTART 15\r\nDLCOUNTERLEN 4\r\n"
              "FDESCSTART 20\r\n");
    dir.write("File_Areas", "AREABEGIN\r\nNAME Odd\r\nDLPATH FILES\\ODD\r\nAREAEND\r\n");
    // Sizes of 11, 22, 33 and 44 bytes tell the files apart by their size field alone.
    dir.write("FILES/ODD/A,B.ZIP", std::string(11, 'a'));
    dir.write("FILES/ODD/SAY\"HI\".ZIP", std::string(22, 'b'));
    // The byte 0x90 is É in CP437. A hex escape runs on over any hex digits that follow, so the
    // next character has to be something else, as the dot is here.
    dir.write("FILES/ODD/CAF\x90.ZIP", std::string(33, 'c'));
    dir.write("FILES/ODD/PLAIN.ZIP", std::string(44, 'd'));
    // The counter begins in column 15 and the description in 20, as the parameter file above says;
    // pad a changed name to keep them there.
    dir.write("FILES/ODD/FILES.BBS",
              "A,B.ZIP       [ 1] Packs, unpacks and \"tests\" archives; a description that goes "
              "past sixty characters, so that it is reflowed into lines.\r\n"
              "SAY\"HI\".ZIP   [ 2] Says \"hi\", politely.\r\n"
              "CAF\x90.ZIP      [ 3] Caf\x82 menu, \xB0\xB1\xB2 shaded.\r\n"
              "PLAIN.ZIP     [ 4] Nothing to quote here\r\n");
    import();
  }
};

TEST_F(FsysCsvTest, EveryFieldReadsBackAsTheJsonExportHasIt) {
  auto csv = fsys({"export", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  auto jsonRun = fsys({"export", "--format", "json"});
  ASSERT_EQ(jsonRun.exitCode, 0) << jsonRun.err;
  json data = json::parse(jsonRun.out);
  auto records = parseCsv(csv.out);
  ASSERT_EQ(records.size(), 5u) << csv.out;
  // The heading's names serve as keys into the JSON objects below, which ties each CSV column to
  // the JSON field of the same name.
  const std::vector<std::string>& header = records[0];
  ASSERT_EQ(header.size(), 16u);
  ASSERT_EQ(data["files"].size(), 4u);
  for (std::size_t r = 1; r < records.size(); ++r) {
    ASSERT_EQ(records[r].size(), header.size()) << "record " << r;
    // Record 0 is the heading, so record r belongs to file r - 1.
    const json& file = data["files"][r - 1];
    for (std::size_t c = 0; c < header.size(); ++c) {
      const json& value = file[header[c]];
      // A string is taken raw, because dump() would put it in quotes, and null becomes an empty
      // field. Numbers and booleans read the same either way.
      std::string expected = value.is_string() ? value.get<std::string>()
                             : value.is_null() ? std::string()
                                               : value.dump();
      EXPECT_EQ(records[r][c], expected) << "record " << r << ", " << header[c];
    }
  }
  // The loop above shows that the two exports agree; these literals would catch both being wrong
  // alike.
  EXPECT_EQ(records[1][1], "A,B.ZIP");
  // The first line ends after 60 characters, and the blank at the break stays at the head of the
  // second.
  EXPECT_EQ(records[1][13],
            "Packs, unpacks and \"tests\" archives; a description that goes\n past sixty "
            "characters, so that it is reflowed into lines.");
  EXPECT_EQ(records[2][1], "SAY\"HI\".ZIP");
  EXPECT_EQ(records[2][13], "Says \"hi\", politely.");
  EXPECT_EQ(records[3][1], "CAFÉ.ZIP");
  EXPECT_EQ(records[3][13], "Café menu, ░▒▓ shaded.");
}

TEST_F(FsysCsvTest, FieldsAreQuotedExactlyWhenTheyMustBe) {
  auto csv = fsys({"export", "--format", "csv"});
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  std::string out = withoutDates(csv.out);
  // The leading CR LF pins the match to the start of a record, so the 1 is its first field.
  EXPECT_NE(out.find("\r\n1,\"A,B.ZIP\",1,0,System-Upload,"), std::string::npos) << out;
  // The line feed stands as it is inside the quotes. The two empty fields at the end are the sums,
  // which have not been taken.
  EXPECT_NE(out.find(",11,1,true,true,\"Packs, unpacks and \"\"tests\"\" archives; a description "
                     "that goes\n past sixty characters, so that it is reflowed into lines.\",,\r\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\r\n2,\"SAY\"\"HI\"\".ZIP\",1,0,"), std::string::npos) << out;
  // Characters beyond ASCII are no reason to quote, nor are blanks in the plain description below.
  EXPECT_NE(out.find("\r\n3,CAFÉ.ZIP,1,0,"), std::string::npos) << out;
  EXPECT_NE(out.find(",44,4,true,true,Nothing to quote here,,\r\n"), std::string::npos) << out;
}

TEST_F(FsysCsvTest, TheOtherSubcommandsShowTheSameCharacters) {
  auto list = fsys({"list"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  // The list gives a description's first line, so the long one stops at "goes" where the export
  // goes on.
  EXPECT_EQ(withoutDates(list.out),
            "1\tOdd\tA,B.ZIP\t11\tDATE\t1\tPacks, unpacks and \"tests\" archives; a description that "
            "goes\n"
            "1\tOdd\tSAY\"HI\".ZIP\t22\tDATE\t2\tSays \"hi\", politely.\n"
            "1\tOdd\tCAFÉ.ZIP\t33\tDATE\t3\tCafé menu, ░▒▓ shaded.\n"
            "1\tOdd\tPLAIN.ZIP\t44\tDATE\t4\tNothing to quote here\n");
  // The argument is the name as the export shows it, not the CP437 byte of the listing, and it
  // still has to find the record.
  auto show = fsys({"show", "CAFÉ.ZIP"});
  ASSERT_EQ(show.exitCode, 0) << show.err;
  EXPECT_EQ(show.out.substr(0, show.out.find('\n')), "CAFÉ.ZIP");
  EXPECT_NE(show.out.find("    Café menu, ░▒▓ shaded.\n"), std::string::npos) << show.out;
}

}  // namespace
}  // namespace tarvick::testing
