// tarvick: imports the FILES.BBS listings of a board's file areas into its
// filebase.
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "driver/commit_signals.h"
#include "driver/run.h"
#include "import/directory_search.h"

int main(int argc, char** argv) {
  // Unbuffered on a terminal, so progress shows as it happens; buffered when
  // redirected. std::exit writes whatever is still pending.
  if (::isatty(STDOUT_FILENO))
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  else
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  auto search = tarvick::makeDiskDirectorySearch();
  // From the commit on the run is not ended by INT, TERM, HUP or PIPE: the
  // exit code then says whether the import was stored.
  std::exit(tarvick::runTarvick(argc, argv, stdout, *search, tarvick::holdSignalsUntilExit));
}
