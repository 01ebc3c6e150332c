// Once the import starts to commit, it may be stored at any moment; a signal
// that ended the run after that point would report a stored import as
// failed, and the sysop's next run would store it twice.
#pragma once

namespace tarvick {

// Blocks SIGINT, SIGTERM, SIGHUP and SIGPIPE for the rest of the process:
// such a signal stays pending and is dropped when the process exits, so the
// exit code says what happened to the import.
void holdSignalsUntilExit();

}  // namespace tarvick
