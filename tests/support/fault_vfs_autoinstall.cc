// Linked into the fault-test builds of the programs only: installs the
// fault VFS from the environment before main runs, so that the program's
// own code is the same as in the installed build.
#include "support/fault_vfs.h"

namespace {

const bool installed = [] {
  tarvick::testing::installFaultVfsFromEnvironment();
  return true;
}();

}  // namespace
