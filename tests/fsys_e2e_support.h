// What the end-to-end tests of fsys share: a board imported by the real
// tarvick into a scratch directory, and fsys run on its filebase.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick::testing {

class FsysEndToEnd : public ::testing::Test {
 protected:
  // Copies the demo board of examples/board into the scratch directory.
  void copyDemoBoard() {
    std::filesystem::copy(TARVICK_EXAMPLES_DIR "/board", dir.path(),
                          std::filesystem::copy_options::recursive);
  }

  // Runs tarvick in the scratch directory; the import must succeed.
  void import() {
    ProcessResult result = runProcess({TARVICK_BINARY}, dir.str());
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
  }

  ProcessResult fsys(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {FSYS_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, dir.str());
  }

  TempDir dir;
};

// The dates and times an import stores come from the files' creation times,
// which a test cannot choose: they are replaced by DATE and TIME, and the
// words behind them by N.
inline std::string withoutDates(const std::string& text) {
  std::string out = std::regex_replace(text, std::regex(R"(\d{4}-\d{2}-\d{2})"), "DATE");
  out = std::regex_replace(out, std::regex(R"(\d{2}:\d{2}:\d{2})"), "TIME");
  return std::regex_replace(out, std::regex(R"((date|time) word \d+)"), "$1 word N");
}

}  // namespace tarvick::testing
