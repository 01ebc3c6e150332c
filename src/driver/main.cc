// tarvick: imports the FILES.BBS listings of a board's file areas into its
// filebase.
#include <cstdio>
#include <cstdlib>

#include <malloc.h>
#include <unistd.h>

#include "board/directory_search.h"
#include "driver/commit_signals.h"
#include "driver/run.h"

int main(int argc, char** argv) {
  // Blocks from 256 KiB up (a directory's tables, a batch of listing lines)
  // are mapped on their own and given back to the system when freed. By
  // default glibc raises that threshold each time such a block is freed,
  // and later ones then stay in the heap after their free: a million-file
  // import peaked at 61 MiB so, 45 MiB with the threshold fixed.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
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
