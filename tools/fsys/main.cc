// fsys: the filebase's own tool. Everything is in runFsys (cli.cc).
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <iostream>

#include "archives/archive_worker.h"
#include "command.h"
#include "text/output_buffer.h"

int main(int argc, char** argv) {
  // Started by fsys itself to read archives (archive_worker.h). Nothing of
  // a program's own exit (stream flushes, exit handlers) is the worker's.
  if (argc == 2 && std::strcmp(argv[1], tarvick::fsys_tool::kArchiveWorkerArgument) == 0)
    ::_exit(tarvick::fsys_tool::runArchiveWorker());
  std::ios::sync_with_stdio(false);
  // Standard output through a buffer that keeps why a write failed.
  tarvick::fsys_tool::OutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  tarvick::fsys_tool::Invocation invocation{out, std::cerr};
  invocation.output = &buffer;
  // The program file itself, found now: it may be replaced by an upgrade
  // while fsys runs.
  char self[4096];
  ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) invocation.archiveWorker.assign(self, static_cast<std::size_t>(length));
  invocation.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  invocation.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  if (invocation.outIsTerminal) {
    // The terminal's own width; COLUMNS where it cannot say.
    struct winsize size {};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
      invocation.columns = size.ws_col;
    } else if (const char* columns = std::getenv("COLUMNS")) {
      char* end = nullptr;
      unsigned long value = std::strtoul(columns, &end, 10);
      if (end != columns && *end == '\0' && value > 0 && value < 10000) invocation.columns = value;
    }
  }
  return tarvick::fsys_tool::runFsys(argc, argv, invocation);
}
