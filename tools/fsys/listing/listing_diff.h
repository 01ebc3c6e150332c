// An edited listing shown as a unified diff (the form of "diff -u", which
// patch applies), for listing --in-place --dry-run: the listing's path on
// both header lines, three lines of context, hunks that close in on each
// other joined. The editor hands over the listing piece by piece, each
// changed piece already set against the lines it replaces, so only the
// lines of a changed piece are matched (by dtl's shortest edit script):
// a listing of any size is compared in time that grows with its length,
// and only the hunk being made is held.
#pragma once

#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "listing/listing_edit.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {

class ListingDiffOutput : public ListingEditOutput {
 public:
  // `terminal`: the lines are shown as fsys shows stored text on a
  // terminal, read in `page`, the code page of the listing's area;
  // otherwise their bytes are written as they stand, for patch.
  ListingDiffOutput(std::ostream& out, std::string path, bool terminal,
                    const CodePage& page = CodePage::standard())
      : out_(out), path_(std::move(path)), terminal_(terminal), page_(page) {}

  bool kept(std::string_view old, std::string& error) override;
  bool changed(std::string_view old, std::string_view now, std::string& error) override;
  // Writes the last hunk.
  void finish();
  bool anyChange() const { return headerWritten_; }

 private:
  struct Line {
    char mark;  // ' ', '-' or '+'
    std::string text;  // with its line feed, when it has one
  };
  void add(char mark, std::string text);
  void flushChange();
  void close();
  void write(const Line& line);

  std::ostream& out_;
  std::string path_;
  bool terminal_;
  const CodePage& page_;
  bool headerWritten_ = false;
  long oldLine_ = 1;  // the number of the next line
  long newLine_ = 1;
  std::deque<std::string> before_;  // kept lines before the next change
  bool open_ = false;
  long oldStart_ = 0;
  long newStart_ = 0;
  long oldCount_ = 0;
  long newCount_ = 0;
  std::vector<Line> hunk_;
  std::vector<Line> removed_;  // of the change being gathered
  std::vector<Line> added_;
  std::vector<std::string> after_;  // kept lines after the hunk's last change
};

}  // namespace tarvick::fsys_tool
