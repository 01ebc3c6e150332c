// The run sequence of one tarvick process, from the banner to the exit code.
#pragma once

#include <cstdio>

#include "board/directory_search.h"
#include "import/store_descriptions.h"

namespace tarvick {

// Runs tarvick with the given arguments (argv[0], the program's own path, is
// never examined) and returns the process's exit code. Every message goes to
// `out`. The process is ended by the caller alone, so every piece of the run
// can be called in-process. `beforeCommit`, when given, is called once,
// after the last output before the commit and before the commit starts.
int runTarvick(int argc, const char* const* argv, std::FILE* out, DirectorySearch& search,
               BeforeCommit beforeCommit = nullptr);

}  // namespace tarvick
