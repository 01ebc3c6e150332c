/*
 * Compares the code page set for an area with the one its listing's bytes suggest, and words the
 * result for the report. checkCodePage feeds the listing to a CodePageGuess and fills a
 * CodePageCheck, which codePageText and codePageJson then render without reading the listing
 * again. codePageMistakes stands apart and works from the configuration alone.
 */
#include "check/check_code_page.h"

#include "board/listing_fields.h"
#include "board/text_reader.h"
#include "check/code_page_guess.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {

CodePageCheck checkCodePage(const BoardConfig& config, std::int64_t area, const std::string& listing) {
  CodePageCheck check;
  // Set before the early returns, so an empty or unopened listing still reports its code page.
  // Only the address is kept, so the CodePage must outlive the check.
  check.set = &config.codePageOf(area);
  if (listing.empty()) return check;
  TextReader reader(kListingLineCapacity);
  if (!reader.open(listing)) return check;
  CodePageGuess guess;
  std::string line;
  while (reader.readLine(line)) guess.add(line);
  // The set page is passed in because undecided bytes give no guess when it is among the
  // candidates that fit.
  check.guess = guess.guess(*check.set);
  if (check.guess) {
    CodePageGuess::RunnerUp up = guess.runnerUp(*check.guess);
    check.runnerUp = up.page;
    // With a guess scoring 100, a runner-up at 80 is close (4 * 20 is below 100), one at 70 is not
    // (4 * 30).
    check.close = up.close;
  }
  return check;
}

std::string codePageText(const CodePageCheck& check, const BoardConfig& config) {
  // Also covers a null guess, which the next line would dereference.
  if (!check.differs()) return {};
  const std::string& guess = check.guess->name();
  const std::string sureness =
      check.close && check.runnerUp ? " (likely: " + check.runnerUp->name() + " reads it almost as well)" : " (sure)";
  return "  the listing reads as " + guess + sureness + ", not as " + check.set->name() +
         ", the code page fsys shows it in: add the line CODEPAGE " + guess + " to the area's block in " +
         terminalText(config.areaFilePath()) + "\n";
}

nlohmann::ordered_json codePageJson(const CodePageCheck& check) {
  // Both arms are wrapped because a conditional needs one common type for a string and null.
  return {{"set", check.set ? nlohmann::ordered_json(check.set->name()) : nlohmann::ordered_json(nullptr)},
          {"guess", check.guess ? nlohmann::ordered_json(check.guess->name()) : nlohmann::ordered_json(nullptr)},
          {"sure", check.guess ? nlohmann::ordered_json(!check.close) : nlohmann::ordered_json(nullptr)},
          {"runnerUp", check.guess && check.close && check.runnerUp ? nlohmann::ordered_json(check.runnerUp->name())
                                                                     : nlohmann::ordered_json(nullptr)}};
}

std::vector<ConfigMistake> codePageMistakes(const BoardConfig& config) {
  std::vector<ConfigMistake> mistakes;
  for (const BoardConfig::UnknownCodePage& unknown : config.unknownCodePages()) {
    // One line names the code page of every area after it: said once,
    // of the first area it stands for.
    if (!mistakes.empty() && mistakes.back().line == unknown.line) continue;
    mistakes.push_back({config.areaFilePath(), unknown.line,
                        "CODEPAGE " + displayText(unknown.name) + " names no code page fsys knows (" +
                            CodePage::nameList() + "); its areas are shown as cp437",
                        unknown.area});
  }
  return mistakes;
}

}  // namespace tarvick::fsys_tool
