// Which code page a listing's bytes are in, guessed from the bytes alone,
// for `fsys check` to say when it is not the one set.
//
// Text that is valid UTF-8 and has bytes above 0x7F is UTF-8. Any other
// text is read in each single-byte code page fsys knows, and each reading
// is scored: letters among letters of their own script score, box and
// block characters among each other and blanks score, and what real text
// does not hold loses (a letter of another script inside a word, a capital
// after a small letter, box characters between letters, symbols inside a
// word, C1 controls and bytes the code page does not define). The reading
// that scores best wins; code pages that read the listing's bytes alike
// cannot be told apart, and neither can two readings whose scores are close.
// Only the first lines that hold bytes above 0x7F are scored (enough to
// decide, and a listing of a million lines costs no more).
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <string_view>

#include "text/code_page.h"

namespace tarvick::fsys_tool {

class CodePageGuess {
 public:
  CodePageGuess();

  // One line of the listing, as read (without its line feed).
  void add(std::string_view line);

  // The code page the bytes are in, or null: plain ASCII, or bytes that
  // cannot decide between code pages that read them alike (or about as
  // well) while `set` is one of those. When `set` is not, the first of
  // them in the order boards used them (DOS code pages first) is the
  // guess: the bytes then do decide that `set` is wrong.
  const CodePage* guess(const CodePage& set) const;

  // How sure a guess is: the reading that scores best among the code pages
  // that read the bytes otherwise than `guessed` (null: none scores at
  // all), and whether it comes close, within a quarter of the guess's
  // score, so that a few more lines of the other kind could turn it.
  struct RunnerUp {
    const CodePage* page = nullptr;
    bool close = false;
  };
  RunnerUp runnerUp(const CodePage& guessed) const;

 private:
  static constexpr std::size_t kCandidates = 13;  // the single-byte code pages
  std::array<const CodePage*, kCandidates> candidates_{};
  std::array<long long, kCandidates> scores_{};
  std::bitset<128> seen_;  // the bytes above 0x7F the listing holds
  bool highBytes_ = false;
  bool validUtf8_ = true;
  std::size_t scoredLines_ = 0;
};

}  // namespace tarvick::fsys_tool
