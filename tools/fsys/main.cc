// fsys: the filebase's own tool. Everything is in runFsys (cli.cc).
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <iostream>

#include "command.h"
#include "output_buffer.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // Standard output through a buffer that keeps why a write failed.
  tarvick::fsys_tool::OutputBuffer buffer(STDOUT_FILENO);
  std::ostream out(&buffer);
  tarvick::fsys_tool::Invocation invocation{out, std::cerr};
  invocation.output = &buffer;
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
