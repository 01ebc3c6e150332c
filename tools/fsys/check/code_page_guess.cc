#include "check/code_page_guess.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarvick::fsys_tool {
namespace {

// Enough lines with bytes above 0x7F to decide.
constexpr std::size_t kLinesToScore = 20000;

enum class Kind { kBlank, kAsciiLetter, kLatin, kCyrillic, kGreek, kBox, kBad, kOther };

Kind kindOf(char32_t c) {
  if (c == ' ' || c == '\t') return Kind::kBlank;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return Kind::kAsciiLetter;
  if (c < 0x80) return Kind::kOther;
  if ((c >= 0x80 && c <= 0x9F) || c == 0xFFFD) return Kind::kBad;
  if ((c >= 0xC0 && c <= 0x24F && c != 0xD7 && c != 0xF7) || c == 0xDF) return Kind::kLatin;
  if (c >= 0x400 && c <= 0x4FF) return Kind::kCyrillic;
  if (c >= 0x370 && c <= 0x3FF) return Kind::kGreek;
  if (c >= 0x2500 && c <= 0x25A0) return Kind::kBox;
  return Kind::kOther;
}

bool isLetter(Kind k) {
  return k == Kind::kAsciiLetter || k == Kind::kLatin || k == Kind::kCyrillic || k == Kind::kGreek;
}

// ASCII letters are Latin letters.
Kind scriptOf(Kind k) { return k == Kind::kAsciiLetter ? Kind::kLatin : k; }

bool isCapital(char32_t c) { return smallLetter(c) != c; }

// The letters that carry most of the text of the languages of these code
// pages: the small Cyrillic letters of Russian text, and the accented
// letters of German, French and Czech.
bool isCommonLetter(char32_t c) {
  static const std::u32string common = U"оеаинтсрвлкмдпуяыьгзбчйжхшюцщэфё"
                                       U"äöüßéèàçêâôûëïîùáíóúýčďěňřšťůžñ";
  return common.find(smallLetter(c)) != std::u32string::npos;
}

// The score of one character above 0x7F between its neighbours.
int scoreOf(char32_t c, char32_t before, char32_t after) {
  const Kind kind = kindOf(c);
  const Kind left = kindOf(before);
  const Kind right = kindOf(after);
  switch (kind) {
    case Kind::kBad:
      return -20;
    case Kind::kLatin:
    case Kind::kCyrillic:
    case Kind::kGreek: {
      int score = kind == Kind::kGreek ? -1 : 1;
      if (isCommonLetter(c)) score += 1;
      // A word of one accented letter is rare but for a few common ones
      // (French "à"): a lone letter that is none of them is more likely
      // a symbol of another code page, CP437's "½" read as CP852's "ź".
      if (!isLetter(left) && !isLetter(right) && !isCommonLetter(c)) score -= 2;
      for (const auto& [side, neighbour] : {std::pair{left, before}, std::pair{right, after}}) {
        // A letter three times over is a line drawn in another code page.
        if (neighbour == c)
          score -= 2;
        else if (isLetter(side))
          score += scriptOf(side) == kind ? 2 : -3;
        else if (side == Kind::kBox)
          score -= 2;
      }
      if (isCapital(c) && isLetter(left) && scriptOf(left) == kind && !isCapital(before)) score -= 2;
      return score;
    }
    case Kind::kBox: {
      int score = 0;
      for (const auto& [side, neighbour] : {std::pair{left, before}, std::pair{right, after}})
        score += neighbour == c ? 2 : isLetter(side) ? -2 : 1;
      return score;
    }
    case Kind::kBlank:
    case Kind::kAsciiLetter:
    case Kind::kOther:
      break;
  }
  // A symbol between blanks or punctuation ("½ price", "± 5") is common
  // in real text; one beside a letter less so, inside a word rare.
  if (isLetter(left) && isLetter(right)) return -3;
  return isLetter(left) || isLetter(right) ? -1 : 0;
}

}  // namespace

CodePageGuess::CodePageGuess() {
  // In the order a guess prefers among code pages that read a listing
  // alike: the DOS code pages first, then the Windows ones, as boards
  // used them.
  static constexpr std::array<const char*, kCandidates> kPreferred = {
      "cp437", "cp850", "cp866", "cp1252", "cp1251", "koi8-r", "cp852",
      "cp1250", "iso-8859-1", "iso-8859-15", "iso-8859-2", "iso-8859-5", "koi8-u"};
  for (std::size_t n = 0; n < kCandidates; ++n) candidates_[n] = CodePage::named(kPreferred[n]);
}

void CodePageGuess::add(std::string_view line) {
  const bool high = std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (!high) return;
  highBytes_ = true;
  if (validUtf8_ && !isValidUtf8(line)) validUtf8_ = false;
  if (scoredLines_ >= kLinesToScore) return;
  ++scoredLines_;
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) seen_.set(b - 0x80);
  }
  for (std::size_t p = 0; p < kCandidates; ++p) {
    const CodePage& page = *candidates_[p];
    long long score = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (b < 0x80) continue;
      const char32_t before = i ? page.character(static_cast<unsigned char>(line[i - 1])) : U' ';
      const char32_t after = i + 1 < line.size() ? page.character(static_cast<unsigned char>(line[i + 1])) : U' ';
      score += scoreOf(page.character(b), before, after);
    }
    scores_[p] += score;
  }
}

const CodePage* CodePageGuess::guess(const CodePage& set) const {
  if (!highBytes_) return nullptr;
  if (validUtf8_) return CodePage::named("utf-8");
  std::size_t best = 0;
  for (std::size_t p = 1; p < kCandidates; ++p)
    if (scores_[p] > scores_[best]) best = p;
  // About as well: within a twentieth of the best score, and at least 3.
  const long long margin = std::max<long long>(3, std::llabs(scores_[best]) / 20);
  auto readsAlike = [&](std::size_t p) {
    for (std::size_t b = 0; b < 128; ++b)
      if (seen_.test(b) && candidates_[p]->character(static_cast<unsigned char>(0x80 + b)) !=
                               candidates_[best]->character(static_cast<unsigned char>(0x80 + b)))
        return false;
    return true;
  };
  std::vector<std::size_t> alike;
  bool close = false;  // another reading about as good
  bool setFits = false;
  for (std::size_t p = 0; p < kCandidates; ++p) {
    const bool same = readsAlike(p);
    const bool near = !same && scores_[best] - scores_[p] < margin;
    if (same) alike.push_back(p);
    close = close || near;
    if ((same || near) && candidates_[p] == &set) setFits = true;
  }
  if (alike.size() == 1 && !close) return candidates_[best];
  // The bytes cannot tell these apart, nor say that the set one is wrong.
  if (setFits) return nullptr;
  return candidates_[alike.front()];
}

CodePageGuess::RunnerUp CodePageGuess::runnerUp(const CodePage& guessed) const {
  RunnerUp up;
  if (!highBytes_ || validUtf8_) return up;
  std::size_t at = kCandidates;
  for (std::size_t p = 0; p < kCandidates; ++p)
    if (candidates_[p] == &guessed) at = p;
  if (at == kCandidates) return up;
  std::size_t best = kCandidates;
  for (std::size_t p = 0; p < kCandidates; ++p) {
    bool alike = true;
    for (std::size_t b = 0; b < 128 && alike; ++b)
      alike = !seen_.test(b) || candidates_[p]->character(static_cast<unsigned char>(0x80 + b)) ==
                                    guessed.character(static_cast<unsigned char>(0x80 + b));
    if (!alike && (best == kCandidates || scores_[p] > scores_[best])) best = p;
  }
  if (best == kCandidates || scores_[best] <= 0) return up;
  up.page = candidates_[best];
  up.close = 4 * (scores_[at] - scores_[best]) < std::llabs(scores_[at]);
  return up;
}

}  // namespace tarvick::fsys_tool
