// The words of `fsys find --text`: a description matches when it holds
// every word, without regard to letter case, as the code page of its area
// reads it (a Cyrillic word in capitals finds it in small letters in a
// CP866 area; "CAFÉ" finds "café" in CP437 and CP850).
//
// Folding is byte for byte in a single-byte code page (code_page.h) and
// never turns a byte above 0x7F into one below it: a word of ASCII is then
// found by ASCII folding alone, whatever the code page, and a search of the
// folded bytes stays a plain substring search, which keeps a scan of a
// million descriptions fast.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace tarvick::fsys_tool {

// A UTF-8 text with each letter made small (invalid bytes kept as they
// are); a letter beyond ASCII stays beyond it.
void appendFoldedUtf8(std::string& out, std::string_view text);

// The bytes with A-Z made small and every other byte as it is, eight at a
// time, into `folded` (resized to the text's length): a scan of the
// descriptions for words of ASCII spends its time here.
void foldAsciiCase(std::string_view text, std::string& folded);

class TextSearch {
 public:
  // The words as typed (UTF-8 on a UTF-8 terminal), separated by blanks.
  TextSearch(std::string_view words, std::vector<const CodePage*> pagesInUse);

  bool empty() const { return words_.empty(); }
  // Every word is ASCII: the code page makes no difference.
  bool asciiOnly() const { return asciiOnly_; }

  // Whether the description of a file of an area in `page` holds every
  // word. A text that is valid UTF-8 with bytes above 0x7F is read as
  // UTF-8, as fsys shows it.
  bool matches(std::string_view description, const CodePage& page);
  // Whether it would in any of the code pages in use: a test before the
  // area of the file is known, exact when the board uses one code page.
  bool mayMatch(std::string_view description);

 private:
  struct Word {
    std::string typed;
    std::string foldedUtf8;  // for a description read as UTF-8
  };
  struct InPage {
    const CodePage* page;
    // Per word, its folded bytes in the code page, or none when the page
    // cannot hold it (no description of that page can match then).
    std::vector<std::vector<std::string>> spellings;
  };

  const InPage& inPage(const CodePage& page);

  std::vector<Word> words_;
  std::vector<const CodePage*> pagesInUse_;
  std::vector<InPage> pages_;
  bool asciiOnly_ = true;
  std::string folded_;  // kept from call to call: a scan allocates once
};

}  // namespace tarvick::fsys_tool
