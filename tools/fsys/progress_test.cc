// The progress line: on a terminal rewritten in place and removed at the
// end, elsewhere nothing at all.
#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarvick::fsys_tool {
namespace {

TEST(Progress, NothingWhenStderrIsNoTerminal) {
  std::ostringstream err;
  {
    Progress progress(err, false, "files");
    progress.update("1 Utilities", 0, 10);
    progress.update("1 Utilities", 10, 10);
    progress.clear();
  }
  EXPECT_EQ(err.str(), "");
}

TEST(Progress, OnATerminalOneLineRewrittenThenRemoved) {
  std::ostringstream err;
  {
    Progress progress(err, true, "lines");
    // The first and the last count of an area are always shown.
    progress.update("2 Games", 0, 300);
    progress.update("2 Games", 300, 300);
  }
  EXPECT_EQ(err.str(),
            "\rfsys: area 2 Games: 0 of 300 lines\x1b[K"
            "\rfsys: area 2 Games: 300 of 300 lines\x1b[K"
            "\r\x1b[K");
}

}  // namespace
}  // namespace tarvick::fsys_tool
