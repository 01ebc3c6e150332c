/*
 * Adds four signals to the process's blocked mask; SIG_BLOCK keeps whatever was blocked before.
 */
#include "driver/commit_signals.h"

#include <signal.h>

#include <initializer_list>

namespace tarvick {

void holdSignalsUntilExit() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, nullptr);
}

}  // namespace tarvick
