#include "check/code_page_guess.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

// Listing lines written byte for byte in their code page, the code page an
// area is set to, and what the guess says (empty: nothing to say).
struct GuessCase {
  const char* name;
  std::vector<std::string> lines;
  const char* set;
  const char* guess;
};

void PrintTo(const GuessCase& c, std::ostream* os) { *os << c.name; }

class Guesses : public ::testing::TestWithParam<GuessCase> {};

TEST_P(Guesses, NameTheCodePageTheBytesAreIn) {
  const GuessCase& c = GetParam();
  CodePageGuess guess;
  for (const std::string& line : c.lines) guess.add(line);
  const CodePage* page = guess.guess(*CodePage::named(c.set));
  EXPECT_EQ(page ? page->name() : "", c.guess);
}

const std::string kRussianCp866 =
    "NC55.ZIP 4 \x8D\xAE\xE0\xE2\xAE\xAD \x8A\xAE\xAC\xAC\xA0\xAD\xA4\xA5\xE0 \xA4\xAB\xEF DOS, "
    "\xAF\xAE\xAB\xAD\xA0\xEF \xA2\xA5\xE0\xE1\xA8\xEF";  // Нортон Коммандер для DOS, полная версия
const std::string kRussianKoi8 =
    "NC55.ZIP 4 \xEE\xCF\xD2\xD4\xCF\xCE \xEB\xCF\xCD\xCD\xC1\xCE\xC4\xC5\xD2 \xC4\xCC\xD1 DOS, "
    "\xD0\xCF\xCC\xCE\xC1\xD1 \xD7\xC5\xD2\xD3\xC9\xD1";
const std::string kRussianCp1251 =
    "NC55.ZIP 4 \xCD\xEE\xF0\xF2\xEE\xED \xCA\xEE\xEC\xEC\xE0\xED\xE4\xE5\xF0 \xE4\xEB\xFF DOS, "
    "\xEF\xEE\xEB\xED\xE0\xFF \xE2\xE5\xF0\xF1\xE8\xFF";
// Skat für drei Spieler, Kreuzworträtsel über Größe: CP437 and CP850 alike.
const std::string kGermanDos = "SKAT.ZIP 8 Skat f\x81r drei Spieler, Kreuzwortr\x84tsel \x81" "ber Gr\x94\xE1" "e";
const std::string kFrenchCp1252 = "ECHECS.ZIP 3 \xC9" "checs: une partie o\xF9 l'on apprend \xE0 jouer";
const std::string kCzechCp852 =
    "SLOVNIK.ZIP 12 Anglicko-\x9F" "esk\xEC slovn\xA1k, p\xFD" "es t\xFD" "icet tis\xA1" "c slov";
const std::string kCzechIso =
    "SLOVNIK.ZIP 12 Anglicko-\xE8" "esk\xFD slovn\xED" "k, p\xF8" "es t\xF8" "icet tis\xED" "c slov, \xB9\xBB\xE1va";
// A FILE_ID.DIZ of shade and block characters kept as a listing.
const std::vector<std::string> kShadeDiz = {
    "\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC\xDC",
    "\xB0\xB1\xB2\xDB STARFALL v1.2 \xDB\xB2\xB1\xB0",
    "\xDB\xDB\xDB \xFE Catch the stars \xFE \xDB\xDB\xDB",
    "\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF\xDF"};
// Café crème, garçon, ½ price: CP437's accented letters and fractions.
const std::vector<std::string> kFrenchCp437 = {
    "CAFE.ZIP 3 Caf\x82 cr\x8Ame for the gar\x87on, \xAB price",
    "MENU.TXT 1 Cr\x88pes et g\x83teaux, \xAC off"};
const std::string kBoxArt = "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB \xB0\xB1\xB2\xDB";

INSTANTIATE_TEST_SUITE_P(
    Listings, Guesses,
    ::testing::Values(
        GuessCase{"plain ascii", {"DOOM19S.ZIP 42 Doom shareware", "", "  continued"}, "cp437", ""},
        GuessCase{"utf-8", {"GAME.ZIP 1 Новая игра", "CAFE.ZIP 2 Café crème"}, "cp437", "utf-8"},
        GuessCase{"russian in cp866", {kRussianCp866}, "cp437", "cp866"},
        GuessCase{"russian in koi8-r", {kRussianKoi8}, "cp866", "koi8-r"},
        GuessCase{"russian in cp1251", {kRussianCp1251}, "cp437", "cp1251"},
        GuessCase{"russian in cp866 as set", {kRussianCp866}, "cp866", "cp866"},
        GuessCase{"german that cp437 and cp850 read alike", {kGermanDos}, "cp437", ""},
        GuessCase{"german in a dos code page set to cp1252", {kGermanDos}, "cp1252", "cp437"},
        GuessCase{"french in cp1252", {kFrenchCp1252}, "cp437", "cp1252"},
        GuessCase{"czech in cp852", {kCzechCp852}, "cp437", "cp852"},
        GuessCase{"czech in iso-8859-2", {kCzechIso}, "cp437", "iso-8859-2"},
        GuessCase{"shade and block characters of a diz in cp437", kShadeDiz, "cp437", ""},
        GuessCase{"shade and block characters set to cp866", kShadeDiz, "cp866", ""},
        GuessCase{"accented french in cp437", kFrenchCp437, "cp437", ""},
        GuessCase{"accented french in cp437 set to cp852", kFrenchCp437, "cp852", "cp437"},
        GuessCase{"box art alone cannot decide", {kBoxArt, "ARJ.EXE 3 Archiver"}, "cp437", ""},
        GuessCase{"box art above russian text", {kBoxArt, kRussianCp866}, "cp437", "cp866"},
        // One line of UTF-8 among CP866 ones: the listing is not UTF-8.
        GuessCase{"mixed utf-8 and cp866", {"A.ZIP 1 Новая", kRussianCp866}, "cp437", "cp866"}),
    tarvick::testing::CaseNamer());

// How sure a guess is: the best reading of another kind, named when it
// comes close.
struct RunnerUpCase {
  const char* name;
  std::vector<std::string> lines;
  const char* guessed;
  const char* runnerUp;  // empty: no other reading scores above 0
  bool close;
};

void PrintTo(const RunnerUpCase& c, std::ostream* os) { *os << c.name; }

class RunnersUp : public ::testing::TestWithParam<RunnerUpCase> {};

TEST_P(RunnersUp, NameTheNextBestReading) {
  const RunnerUpCase& c = GetParam();
  CodePageGuess guess;
  for (const std::string& line : c.lines) guess.add(line);
  CodePageGuess::RunnerUp up = guess.runnerUp(*CodePage::named(c.guessed));
  EXPECT_EQ(up.page ? up.page->name() : "", c.runnerUp);
  EXPECT_EQ(up.close, c.close);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, RunnersUp,
    ::testing::Values(RunnerUpCase{"russian in cp866 far ahead", {kRussianCp866}, "cp866", "cp852", false},
                      RunnerUpCase{"french in cp437 with cp852 close behind", kFrenchCp437, "cp437", "cp852", true},
                      RunnerUpCase{"czech in cp852 far ahead", {kCzechCp852}, "cp852", "cp850", false}),
    tarvick::testing::CaseNamer());

}  // namespace
}  // namespace tarvick::fsys_tool
