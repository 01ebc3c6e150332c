// The banner, the help screen and the options of the command line.
#pragma once

#include <cstdio>

#include "board/settings.h"

namespace tarvick {

void printBanner(std::FILE* out);
void printHelp(std::FILE* out);

struct CommandLineOutcome {
  bool proceed = true;  // false: the run ends here, with exitCode
  int exitCode = 0;
};

// Takes the arguments after the program's own path from left to right; the
// first one that is not accepted ends the run and those after it are never
// looked at. Prints the help screen, the complaint about a rejected argument,
// or, when every argument was accepted, one empty line.
CommandLineOutcome parseCommandLine(int argc, const char* const* argv, Settings& settings, std::FILE* out);

}  // namespace tarvick
