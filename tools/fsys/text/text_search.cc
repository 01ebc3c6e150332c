#include "text/text_search.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tarvick::fsys_tool {
namespace {

bool hasHighByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Valid UTF-8 with a byte above 0x7F, as fsys shows as UTF-8: one pass.
bool isUtf8Beyond(std::string_view text) {
  bool beyond = false;
  return isValidUtf8(text, beyond) && beyond;
}

}  // namespace

void foldAsciiCase(std::string_view text, std::string& folded) {
  // Eight bytes at a time (asciiLowerEight), the rest one by one.
  folded.resize(text.size());
  const char* from = text.data();
  char* to = folded.data();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, from + i, 8);
    x = asciiLowerEight(x);
    std::memcpy(to + i, &x, 8);
  }
  for (; i < text.size(); ++i) {
    const char c = from[i];
    to[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

void appendFoldedUtf8(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = validSequenceAt(text, i);
    if (length <= 1) {
      // ASCII, or a byte of no sequence, which stays as it is.
      const char c = text[i++];
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      continue;
    }
    std::size_t at = i;
    const char32_t c = nextCharacter(text, at);
    const char32_t small = smallLetter(c);
    if (small >= 0x80)
      appendCharacter(out, small);
    else
      out.append(text, i, length);
    i += length;
  }
}

TextSearch::TextSearch(std::string_view words, std::vector<const CodePage*> pagesInUse)
    : pagesInUse_(std::move(pagesInUse)) {
  while (!words.empty()) {
    const std::size_t start = words.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    words.remove_prefix(start);
    const std::size_t end = std::min(words.find(' '), words.size());
    Word word{std::string(words.substr(0, end)), {}};
    appendFoldedUtf8(word.foldedUtf8, word.typed);
    asciiOnly_ = asciiOnly_ && !hasHighByte(word.typed);
    words_.push_back(std::move(word));
    words.remove_prefix(end);
  }
}

const TextSearch::InPage& TextSearch::inPage(const CodePage& page) {
  for (const InPage& known : pages_)
    if (known.page == &page) return known;
  InPage made{&page, {}};
  for (const Word& word : words_) {
    std::vector<std::string> spellings;
    // Typed in UTF-8: the page's bytes for it, if it has them. Typed in
    // any other bytes: those bytes, as a terminal in the page would send.
    std::optional<std::string> bytes =
        isValidUtf8(word.typed) ? page.fromUtf8(word.typed) : std::optional<std::string>(word.typed);
    if (bytes) {
      std::string folded;
      page.appendFolded(folded, *bytes);
      spellings.push_back(std::move(folded));
    }
    made.spellings.push_back(std::move(spellings));
  }
  pages_.push_back(std::move(made));
  return pages_.back();
}

bool TextSearch::matches(std::string_view description, const CodePage& page) {
  folded_.clear();
  auto holdsAll = [&](auto spelled) {
    return std::all_of(words_.begin(), words_.end(), [&](const Word& w) {
      return folded_.find(spelled(w)) != std::string::npos;
    });
  };
  // Words of ASCII meet only the ASCII of a text, which every page folds
  // alike, and folding never moves a byte into or out of ASCII.
  if (asciiOnly_) {
    foldAsciiCase(description, folded_);
    return holdsAll([](const Word& w) -> const std::string& { return w.foldedUtf8; });
  }
  // Read as fsys shows it: valid UTF-8 as UTF-8, else in the area's page.
  if (page.isUtf8() || isUtf8Beyond(description)) {
    appendFoldedUtf8(folded_, description);
    return holdsAll([](const Word& w) -> const std::string& { return w.foldedUtf8; });
  }
  const InPage& words = inPage(page);
  page.appendFolded(folded_, description);
  return std::all_of(words.spellings.begin(), words.spellings.end(), [&](const std::vector<std::string>& s) {
    return std::any_of(s.begin(), s.end(),
                       [&](const std::string& w) { return folded_.find(w) != std::string::npos; });
  });
}

bool TextSearch::mayMatch(std::string_view description) {
  // A word of ASCII folds the same in every page: one test does for all.
  if (asciiOnly_ || pagesInUse_.empty()) return matches(description, CodePage::standard());
  return std::any_of(pagesInUse_.begin(), pagesInUse_.end(),
                     [&](const CodePage* page) { return matches(description, *page); });
}

}  // namespace tarvick::fsys_tool
