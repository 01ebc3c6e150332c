#include "driver/run.h"

#include <new>

#include "board/area_file.h"
#include "board/area_list.h"
#include "board/parameter_file.h"
#include "board/settings.h"
#include "driver/command_line.h"
#include "fsys/fsys.h"
#include "import/register_files.h"
#include "import/store_descriptions.h"

namespace tarvick {
namespace {

// Why the filebase failed, on a line of its own, when the library says.
void printFilebaseReason(std::FILE* out) {
  const char* reason = FSYSLASTERROR();
  if (reason && *reason) std::fprintf(out, "%s\n", reason);
}

// The library is initialised and the configuration is being read or the
// import runs: every fatal end from here on de-initialises it first.
int endWithLibrary(int exitCode) {
  FSYSDEINIT();
  return exitCode;
}

int reportAreaFileError(const ReadStatus& status, const Settings& settings, std::FILE* out) {
  switch (status.kind) {
    case ReadStatus::Kind::cannotOpen:
      std::fprintf(out, "can't open area-file : %s\n", settings.areaFilePath.c_str());
      break;
    case ReadStatus::Kind::valueTooLong:
      std::fprintf(out, "value of %s in line %zu is too long.\n", status.keyword.c_str(), status.lineNumber);
      std::fputs("Please check it and try again.\n", out);
      break;
    case ReadStatus::Kind::blockError:
    case ReadStatus::Kind::ok:
      std::fputs("Error in Area-Config-File.\n", out);
      std::fputs("Please check it and try again.\n", out);
      break;
  }
  return endWithLibrary(1);
}

int runWithLibrary(const Settings& initial, std::FILE* out, DirectorySearch& search, BeforeCommit beforeCommit) {
  Settings settings = initial;
  ReadStatus status = readParameterFile(settings.parameterFilePath, settings, out);
  if (!status.ok()) {
    std::fprintf(out, "can't open config-file : %s\n", settings.parameterFilePath.c_str());
    return endWithLibrary(1);
  }
  AreaList areas;
  status = readAreaFile(settings.areaFilePath, areas, out);
  if (!status.ok()) return reportAreaFileError(status, settings, out);
  // An area's own columns are read before the filebase is opened: an import
  // in the board's columns would garble that area's names.
  AreaLayouts layouts;
  std::size_t failedArea = 0;
  if (!readAreaLayouts(settings, areas, layouts, out, &failedArea).ok()) {
    std::fprintf(out, "can't open config-file : %s\n", areas[failedArea].parameterFile.c_str());
    return endWithLibrary(1);
  }

  FSYSHANDLE handle = 0;
  RepeatedNames repeated;
  if (!registerFiles(settings, areas, search, handle, out, &repeated, &layouts)) {
    std::fputs("can't open the filebase in the current directory\n", out);
    printFilebaseReason(out);
    return endWithLibrary(1);
  }
  if (!storeDescriptions(settings, areas, handle, out, beforeCommit, &repeated, &layouts)) {
    std::fputs("\ncan't store the import in the filebase: it is left as it was\n", out);
    printFilebaseReason(out);
    return endWithLibrary(1);
  }
  // Stored, but only in the write-ahead log: the sysop must not take
  // filebase.db alone for the filebase (a backup copy, a move).
  const char* warning = FSYSLASTWARNING();
  if (warning && *warning) std::fprintf(out, "\n%s\n", warning);
  return endWithLibrary(0);
}

}  // namespace

int runTarvick(int argc, const char* const* argv, std::FILE* out, DirectorySearch& search,
               BeforeCommit beforeCommit) {
  Settings settings;
  settings.areaFilePath = kDefaultAreaFilePath;
  settings.parameterFilePath = kDefaultParameterFilePath;

  printBanner(out);
  CommandLineOutcome outcome = parseCommandLine(argc, argv, settings, out);
  if (!outcome.proceed) return outcome.exitCode;

  std::fprintf(out, "Using FileArea-Configfile : %s\n", settings.areaFilePath.c_str());
  std::fprintf(out, "Using TARVICK-Configfile  : %s\n", settings.parameterFilePath.c_str());

  if (FSYSINIT() != 0) {
    std::fputs("can't initialize fSys.Dll\n", out);
    std::fputs("make sure fSys.Dll is in your LIBPATH\n", out);
    std::fputs("and try again\n", out);
    return 1;
  }
  try {
    return runWithLibrary(settings, out, search, beforeCommit);
  } catch (const std::bad_alloc&) {
    // Nothing has been committed: the filebase is as it was before the run.
    std::fputs("\nout of memory\n", out);
    return endWithLibrary(1);
  }
}

}  // namespace tarvick
