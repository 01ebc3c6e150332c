/*
 * Prints the banner and help texts and turns arguments into the two configuration paths. The
 * caller fills in the defaults first, so an option overwrites one path and an absent one leaves
 * its default standing. When an argument ends the run, paths taken from earlier arguments stay
 * changed in the settings.
 */
#include "driver/command_line.h"

#include <cstring>
#include <string_view>

namespace tarvick {

void printBanner(std::FILE* out) {
  std::fputs("tarvick - imports FILES.BBS listings into the board's filebase, by the tarvick authors\n", out);
  std::fprintf(out, "Compiled at %s, %s - happy importing\n", __DATE__, __TIME__);
  std::fputs("type tarvick -? displays commandline-help\n\n", out);
}

void printHelp(std::FILE* out) {
  std::fputs("-?             this helpscreen\n", out);
  std::fputs("-f<filename>   the path and filename of area-config\n", out);
  std::fputs("               default : Files_Areas\n", out);
  std::fputs("-c<filename>   the path and filename of tarvick-config\n", out);
  std::fputs("               default : tarvick.prm\n\n", out);
}

CommandLineOutcome parseCommandLine(int argc, const char* const* argv, Settings& settings, std::FILE* out) {
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i] ? argv[i] : "";
    if (argument.empty() || (argument[0] != '-' && argument[0] != '/')) {
      std::fprintf(out, "Can't handle parameter : %s\n", argv[i] ? argv[i] : "");
      return {false, 1};
    }
    // A lone "-" has no letter; the NUL stands in for it and falls to the default case.
    char letter = argument.size() > 1 ? argument[1] : '\0';
    std::string* target = nullptr;
    switch (letter) {
      case '?':
        printHelp(out);
        // Help was asked for, so the exit code is 0, unlike the 1 of a rejected argument.
        return {false, 0};
      case 'f':
      case 'F':
        target = &settings.areaFilePath;
        break;
      case 'c':
      case 'C':
        target = &settings.parameterFilePath;
        break;
      default:
        std::fprintf(out, "unkown parameter : %s\n", argv[i]);
        return {false, 1};
    }
    // A matched letter proves two characters are there, so substr(2) cannot throw: "/Fareas.cfg"
    // gives "areas.cfg".
    std::string_view path = argument.substr(2);
    // The path fields hold 259 characters; a longer path is refused rather
    // than cut, since a cut path would name another file.
    if (path.size() > kMaxPathLength) {
      std::fprintf(out, "path too long (at most %zu characters) : %s\n", kMaxPathLength, argv[i]);
      return {false, 1};
    }
    target->assign(path);
  }
  std::fputs("\n", out);
  return {};
}

}  // namespace tarvick
