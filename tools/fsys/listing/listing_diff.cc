#include "listing/listing_diff.h"

#include <dtl/dtl.hpp>

#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::size_t kContext = 3;

std::vector<std::string> linesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find('\n', at);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    lines.emplace_back(bytes.substr(at, end - at));
    at = end;
  }
  return lines;
}

// A hunk's range as diff writes it: the start alone for one line, the
// line before it for none.
std::string range(long start, long count) {
  if (count == 1) return std::to_string(start);
  return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
}

}  // namespace

bool ListingDiffOutput::kept(std::string_view old, std::string&) {
  for (std::string& line : linesOf(old)) {
    ++oldLine_;
    ++newLine_;
    if (open_) {
      after_.push_back(std::move(line));
      if (after_.size() > 2 * kContext) close();
    } else {
      before_.push_back(std::move(line));
      if (before_.size() > kContext) before_.pop_front();
    }
  }
  return true;
}

bool ListingDiffOutput::changed(std::string_view old, std::string_view now, std::string&) {
  const std::vector<std::string> was = linesOf(old);
  const std::vector<std::string> is = linesOf(now);
  if (!open_) {
    open_ = true;
    const auto context = static_cast<long>(before_.size());
    oldStart_ = oldLine_ - context;
    newStart_ = newLine_ - context;
    oldCount_ = newCount_ = 0;
    for (std::string& line : before_) add(' ', std::move(line));
    before_.clear();
  } else {
    for (std::string& line : after_) add(' ', std::move(line));
    after_.clear();
  }
  // Deletions before additions where both stand at one place, as diff has them.
  dtl::Diff<std::string> diff(was, is, true);
  diff.compose();
  for (const auto& [text, info] : diff.getSes().getSequence())
    add(info.type == dtl::SES_DELETE ? '-' : info.type == dtl::SES_ADD ? '+' : ' ', text);
  oldLine_ += static_cast<long>(was.size());
  newLine_ += static_cast<long>(is.size());
  return true;
}

// The removed and added lines of changes that follow each other without a
// kept line between them are written as one change, the removed ones
// first, as diff writes them.
void ListingDiffOutput::add(char mark, std::string text) {
  if (mark != '+') ++oldCount_;
  if (mark != '-') ++newCount_;
  if (mark == ' ') {
    flushChange();
    hunk_.push_back({mark, std::move(text)});
  } else {
    (mark == '-' ? removed_ : added_).push_back({mark, std::move(text)});
  }
}

void ListingDiffOutput::flushChange() {
  for (std::vector<Line>* lines : {&removed_, &added_}) {
    for (Line& line : *lines) hunk_.push_back(std::move(line));
    lines->clear();
  }
}

void ListingDiffOutput::close() {
  const std::size_t trailing = std::min(after_.size(), kContext);
  for (std::size_t k = 0; k < trailing; ++k) add(' ', after_[k]);
  flushChange();
  if (!headerWritten_) {
    headerWritten_ = true;
    const std::string path = terminal_ ? terminalText(path_) : path_;
    out_ << "--- " << path << "\n+++ " << path << '\n';
  }
  out_ << "@@ -" << range(oldStart_, oldCount_) << " +" << range(newStart_, newCount_) << " @@\n";
  for (const Line& line : hunk_) write(line);
  hunk_.clear();
  open_ = false;
  // The last lines of a long run of kept ones lead into the next hunk.
  before_.clear();
  for (std::size_t k = after_.size() > kContext ? std::max(trailing, after_.size() - kContext) : after_.size();
       k < after_.size(); ++k)
    before_.push_back(std::move(after_[k]));
  after_.clear();
}

void ListingDiffOutput::write(const Line& line) {
  out_ << line.mark << (terminal_ ? terminalText(line.text, page_, true) : line.text);
  if (line.text.empty() || line.text.back() != '\n') out_ << "\n\\ No newline at end of file\n";
}

void ListingDiffOutput::finish() {
  if (open_) close();
}

}  // namespace tarvick::fsys_tool
