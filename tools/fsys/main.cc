// fsys: the filebase's own tool. Everything is in runFsys (cli.cc).
#include <unistd.h>

#include <iostream>

#include "command.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  tarvick::fsys_tool::Invocation invocation{std::cout, std::cerr};
  invocation.outIsTerminal = ::isatty(STDOUT_FILENO) == 1;
  return tarvick::fsys_tool::runFsys(argc, argv, invocation);
}
