// fsys: the filebase's own tool. Everything is in runFsys (cli.cc).
#include <unistd.h>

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
  return tarvick::fsys_tool::runFsys(argc, argv, invocation);
}
