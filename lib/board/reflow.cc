#include "board/reflow.h"

namespace tarvick {
namespace {

constexpr std::size_t kLineStep = 60;
constexpr std::size_t kMaxLineFeeds = 7;

// The next word of `field` at or after `position`, which moves past it.
std::string_view nextWord(std::string_view field, std::size_t& position) {
  while (position < field.size() && field[position] == ' ') ++position;
  std::size_t begin = position;
  while (position < field.size() && field[position] != ' ') ++position;
  return field.substr(begin, position - begin);
}

// How many line feeds follow a word that brings the text to `length`.
std::size_t lineFeedsDue(std::size_t length, std::size_t lineFeeds) {
  std::size_t due = 0;
  while (lineFeeds + due < kMaxLineFeeds && length + due >= kLineStep * (lineFeeds + due + 1)) ++due;
  return due;
}

}  // namespace

std::string reflowDescription(std::string_view field) {
  std::string text;
  std::size_t position = 0;
  std::string_view word = nextWord(field, position);
  if (word.empty()) return text;
  text.reserve(field.size() < kMaxDescriptionLength ? field.size() + kMaxLineFeeds : kMaxDescriptionLength);
  text.assign(word.substr(0, kMaxDescriptionLength));
  std::size_t lineFeeds = 0;
  for (word = nextWord(field, position); !word.empty(); word = nextWord(field, position)) {
    std::size_t length = text.size() + 1 + word.size();
    std::size_t due = lineFeedsDue(length, lineFeeds);
    if (length + due > kMaxDescriptionLength) break;
    text.push_back(' ');
    text.append(word);
    text.append(due, '\n');
    lineFeeds += due;
  }
  return text;
}

}  // namespace tarvick
