// Runs a program as a child process and collects what it prints, for the
// end-to-end tests of the installed programs.
#pragma once

#include <string>
#include <vector>

namespace tarvick::testing {

struct ProcessResult {
  int exitCode = -1;   // -1 when the process did not exit normally
  int signal = 0;      // the signal that ended it, or 0
  std::string out;     // standard output, byte for byte
  std::string err;     // standard error, byte for byte
};

// Runs argv[0] (a path) with the given arguments in `workingDirectory`, with
// standard input from /dev/null (or `input` when given).
ProcessResult runProcess(const std::vector<std::string>& argv, const std::string& workingDirectory,
                         const std::string& input = {});

}  // namespace tarvick::testing
