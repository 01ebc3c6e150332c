// How often fsys check's code page guess is right, beside the detectors of
// Debian's libuchardet and libenca when they are installed: sample
// listings in Russian, German, French and Czech and CP437 box art, each
// written in every code page its language is found in, and each detector
// asked for the code page. A guess is right when it reads the listing's
// bytes as the code page they were written in does (CP437 and CP850 read
// most German text alike); "none" counts as right only for text that every
// code page the language is written in reads alike.
//
//   codepage_guess            the table of results and the accuracy of each
#include <iconv.h>

#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "check/code_page_guess.h"
#include "text/code_page.h"

#ifdef TARVICK_HAVE_UCHARDET
#include <uchardet/uchardet.h>
#endif
#ifdef TARVICK_HAVE_ENCA
#include <enca.h>
#endif

using tarvick::fsys_tool::CodePage;
using tarvick::fsys_tool::CodePageGuess;

namespace {

struct Sample {
  const char* language;  // enca's language code
  const char* name;
  const char* text;      // UTF-8
  std::vector<const char*> codePages;
};

const std::vector<Sample>& samples() {
  static const std::vector<Sample> list = {
      {"ru", "ru-utilities",
       "ARJ250.EXE   12 Архиватор ARJ версии 2.50, русская документация\n"
       "NC55.ZIP      4 Нортон Коммандер 5.5 для DOS, полная версия\n"
       "DRWEB.ZIP    88 Антивирус Доктор Веб: проверка дисков и памяти\n"
       "KEYRUS.ZIP    3 Русификатор клавиатуры и экрана, резидентный\n",
       {"cp866", "koi8-r", "cp1251", "iso-8859-5"}},
      {"ru", "ru-games",
       "TETRIS.ZIP   17 Тетрис: классическая игра, цветная графика EGA\n"
       "ELITE.ARJ     5 Элита - космическая торговля и бои\n"
       "                 Новая версия с исправленными ошибками\n"
       "CHESS.ZIP     9 Шахматы с сильным противником, уровни сложности\n",
       {"cp866", "koi8-r", "cp1251", "iso-8859-5"}},
      {"ru", "ru-short",
       "README.TXT    1 Прочти меня\n"
       "FAQ.TXT       2 Вопросы и ответы\n",
       {"cp866", "koi8-r", "cp1251", "iso-8859-5"}},
      {"ru", "ru-capitals",
       "NEWS.TXT      1 НОВОСТИ СТАНЦИИ ЗА МАРТ\n"
       "RULES.TXT     2 ПРАВИЛА ДЛЯ ПОЛЬЗОВАТЕЛЕЙ\n"
       "LIST.ZIP      3 СПИСОК ФАЙЛОВ ВСЕХ ОБЛАСТЕЙ\n",
       {"cp866", "koi8-r", "cp1251", "iso-8859-5"}},
      {"de", "de-utilities",
       "PKZ204G.EXE 120 Packprogramm für DOS, schnell und zuverlässig\n"
       "FAKTURA.ZIP  14 Rechnungen schreiben für kleine Geschäfte, Größe frei\n"
       "LERNEN.ZIP    7 Vokabeltrainer: Übungen für Schüler der Grundschule\n"
       "UHR.ZIP       2 Zeigt die Uhrzeit ständig oben rechts an\n",
       {"cp437", "cp850", "cp1252", "iso-8859-1", "iso-8859-15"}},
      {"de", "de-games",
       "SKAT.ZIP      8 Skat gegen zwei Spieler, mit Reizen und Ramsch\n"
       "RÄTSEL.ZIP    3 Kreuzworträtsel für lange Abende, über 500 Stück\n"
       "MÜHLE.ZIP     1 Das Brettspiel Mühle gegen den Computer\n",
       {"cp437", "cp850", "cp1252", "iso-8859-1", "iso-8859-15"}},
      {"de", "de-one-word",
       "GRUSS.TXT     1 Grüße\n",
       {"cp437", "cp850", "cp1252", "iso-8859-1", "iso-8859-15"}},
      {"fr", "fr-utilities",
       "EDITEUR.ZIP  21 Éditeur de texte plein écran, très rapide\n"
       "COMPTA.ZIP    6 Comptabilité familiale: dépenses et recettes\n"
       "FRANCAIS.ZIP  4 Correcteur d'orthographe français, à jour\n",
       {"cp437", "cp850", "cp1252", "iso-8859-1"}},
      {"fr", "fr-games",
       "BELOTE.ZIP    9 La belote contre l'ordinateur, règles complètes\n"
       "ECHECS.ZIP    3 Échecs: une partie où l'on apprend à jouer\n",
       {"cp437", "cp850", "cp1252", "iso-8859-1"}},
      {"cs", "cs-utilities",
       "KALK.ZIP      5 Kalkulačka pro DOS, česká verze\n"
       "SLOVNIK.ZIP  12 Anglicko-český slovník, přes třicet tisíc slov\n"
       "UCTO.ZIP      7 Účetnictví pro malé firmy, daňová přiznání\n",
       {"cp852", "cp1250", "iso-8859-2"}},
      {"cs", "cs-games",
       "TANKY.ZIP     3 Tanky na bojišti, hra pro dva hráče\n"
       "PISKVORKY.ZIP 1 Piškvorky proti počítači, různé úrovně obtížnosti\n",
       {"cp852", "cp1250", "iso-8859-2"}},
      {"none", "box-header",
       "╔══════════════════════════════════════════╗\n"
       "║          THE BOARD  ░▒▓ FILES ▓▒░        ║\n"
       "╚══════════════════════════════════════════╝\n"
       "DOOM19S.ZIP  42 Doom shareware 1.9\n",
       {"cp437"}},
      {"none", "box-single",
       "┌──────────────┐\n"
       "│ UTILITIES    │\n"
       "└──────────────┘\n"
       "ARJ.EXE 3 Archiver █\n",
       {"cp437"}},
  };
  return list;
}

std::optional<std::string> encoded(const std::string& utf8, const char* codePage) {
  const CodePage* page = CodePage::named(codePage);
  if (!page) return std::nullopt;
  return page->fromUtf8(utf8);
}

#if defined(TARVICK_HAVE_UCHARDET) || defined(TARVICK_HAVE_ENCA)
// The detectors' names for the code pages, in the names fsys uses.
std::string ourName(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, std::string> names = {
      {"ibm866", "cp866"},        {"cp866", "cp866"},         {"windows-1251", "cp1251"},
      {"cp1251", "cp1251"},       {"windows-1250", "cp1250"}, {"cp1250", "cp1250"},
      {"windows-1252", "cp1252"}, {"cp1252", "cp1252"},       {"ibm852", "cp852"},
      {"cp852", "cp852"},         {"ibm850", "cp850"},        {"ibm437", "cp437"},
      {"iso_8859-2", "iso-8859-2"}, {"iso_8859-5", "iso-8859-5"}, {"iso_8859-1", "iso-8859-1"}};
  auto it = names.find(name);
  return it == names.end() ? name : it->second;
}
#endif

std::string ourGuess(const std::string& bytes, const char* set) {
  CodePageGuess guess;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) guess.add(line);
  const CodePage* page = guess.guess(*CodePage::named(set));
  return page ? page->name() : "none";
}

#ifdef TARVICK_HAVE_UCHARDET
std::string uchardetGuess(const std::string& bytes) {
  uchardet_t detector = uchardet_new();
  uchardet_handle_data(detector, bytes.data(), bytes.size());
  uchardet_data_end(detector);
  std::string name = uchardet_get_charset(detector);
  uchardet_delete(detector);
  return name.empty() ? "none" : ourName(name);
}
#endif

#ifdef TARVICK_HAVE_ENCA
// enca needs the language; it is given the right one, the best it can have.
std::string encaGuess(const std::string& bytes, const char* language) {
  EncaAnalyser analyser = enca_analyser_alloc(language);
  if (!analyser) return "none";
  EncaEncoding e = enca_analyse_const(analyser, reinterpret_cast<const unsigned char*>(bytes.data()),
                                      bytes.size());
  const char* name = enca_charset_is_known(e.charset) ? enca_charset_name(e.charset, ENCA_NAME_STYLE_ICONV)
                                                      : nullptr;
  enca_analyser_free(analyser);
  return name ? ourName(name) : "none";
}
#endif

// Right: reads the bytes as the code page they are in does.
bool right(const std::string& guessed, const std::string& bytes, const std::string& truth) {
  const CodePage* page = CodePage::named(guessed);
  if (!page) return false;
  return page->toUtf8(bytes) == CodePage::named(truth)->toUtf8(bytes);
}

}  // namespace

int main() {
  std::map<std::string, std::pair<int, int>> score;  // detector: right, asked
  std::printf("%-14s %-12s %-12s %-12s %-12s\n", "sample", "written in", "fsys", "uchardet", "enca");
  for (const Sample& s : samples()) {
    for (const char* truth : s.codePages) {
      std::optional<std::string> bytes = encoded(s.text, truth);
      if (!bytes) {
        std::printf("%-14s %-12s cannot be written in it\n", s.name, truth);
        continue;
      }
      // Asked as an area set to the default, as a sysop's board starts.
      std::map<std::string, std::string> guesses = {{"fsys", ourGuess(*bytes, "cp437")}};
#ifdef TARVICK_HAVE_UCHARDET
      guesses["uchardet"] = uchardetGuess(*bytes);
#endif
#ifdef TARVICK_HAVE_ENCA
      guesses["enca"] = encaGuess(*bytes, s.language);
#endif
      std::printf("%-14s %-12s", s.name, truth);
      for (const char* detector : {"fsys", "uchardet", "enca"}) {
        auto it = guesses.find(detector);
        if (it == guesses.end()) {
          std::printf(" %-12s", "-");
          continue;
        }
        // "none" with the default set: right when cp437 reads it so.
        const std::string named = it->second == "none" ? "cp437" : it->second;
        const bool ok = right(named, *bytes, truth);
        score[detector].first += ok ? 1 : 0;
        score[detector].second += 1;
        std::printf(" %-12s", (it->second + (ok ? "" : " X")).c_str());
      }
      std::printf("\n");
    }
  }
  for (const auto& [detector, counts] : score)
    std::printf("%s: %d of %d right (%.0f%%)\n", detector.c_str(), counts.first, counts.second,
                100.0 * counts.first / counts.second);
  return 0;
}
