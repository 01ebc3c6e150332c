// Writes a synthetic board for the benchmarks: a parameter file, an area
// file and, per area, a download directory of real small files with a
// FILES.BBS in CR LF that carries the noise real listings carry: headers,
// section lines, blank lines, continuation lines, files listed but gone,
// names in lower case, files on disk but not listed, counters, a Ctrl-Z at
// the end of some listings.
//
// The same arguments give the same board byte for byte (file dates
// included), whatever the number of threads: every area draws from its own
// generator, seeded from the board's seed and the area's number.
//
//   make_board [--areas N] [--files N] [--seed N] [--threads N] [--sparse] DIRECTORY
//
// --sparse makes every file a hole of its size instead of writing its
// bytes: the same sizes, dates and listings, without the blocks, so that a
// board of ten million files fits a disk (it still needs an inode a file).
//
// --files counts the listed files of the whole board (lines that name a
// file), spread evenly over the areas; about 3% of them are missing on disk.
// The counts, one line "listed=... on_disk=... lines=... bytes=...", go to
// stdout and to DIRECTORY/board.txt.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// splitmix64: small, fast, and the same on every platform, unlike the
// distributions of <random>.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound).
  std::uint64_t below(std::uint64_t bound) { return next() % bound; }
  // True with a chance of `perMille` in a thousand.
  bool chance(std::uint64_t perMille) { return below(1000) < perMille; }

 private:
  std::uint64_t state_;
};

constexpr std::string_view kWords[] = {
    "archive", "utility", "for",     "the",     "OS/2",    "DOS",     "with",    "and",
    "a",       "of",      "fast",    "small",   "version", "new",     "shareware", "freeware",
    "game",    "editor",  "viewer",  "player",  "sound",   "graphics", "text",   "file",
    "manager", "disk",    "tool",    "system",  "monitor", "network", "modem",   "terminal",
    "BBS",     "door",    "mail",    "reader",  "packer",  "unpacker", "source", "included",
    "docs",    "in",      "English", "German",  "update",  "fix",     "patch",   "driver",
    "printer", "screen",  "saver",   "font",    "icons",   "clock",   "calendar", "database",
    "spreadsheet", "compiler", "library", "C",   "Pascal",  "REXX",    "script",  "scripts",
    "command", "line",    "window",  "menu",    "mouse",   "keyboard", "support", "many",
    "options", "very",    "useful",  "needs",   "386",     "VGA",     "SVGA",    "colour",
    "demo",    "full",    "registered", "beta", "release", "(c)",     "1994",    "1996",
    "-",       "by",      "author",  "unknown", "works",   "under",   "Warp",    "3.0",
    "4.0",     "also",    "on",      "Win95",   "requires", "EMX",    "runtime", "0.9d",
};

constexpr std::string_view kExtensions[] = {"ZIP", "ZIP", "ZIP", "EXE", "LZH", "ARJ", "TXT",
                                            "GIF", "RAR", "DOC", "ZOO", "LHA", "JPG", "WAV"};

struct AreaStats {
  std::uint64_t listed = 0;
  std::uint64_t onDisk = 0;
  std::uint64_t lines = 0;
  std::uint64_t bytes = 0;
};

struct Board {
  std::filesystem::path root;
  std::uint64_t seed = 1;
  int areas = 10;
  std::uint64_t files = 10000;
};

std::string areaDirectoryName(int area) {
  char name[16];
  std::snprintf(name, sizeof name, "A%04d", area);
  return name;
}

// A name of the 8.3 kind, unique in its area: one to four letters, then
// the file's number in four base-36 digits, then an extension.
std::string fileName(Rng& rng, std::uint64_t number) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name;
  std::uint64_t letters = 1 + rng.below(4);
  for (std::uint64_t i = 0; i < letters; ++i) name.push_back(static_cast<char>('A' + rng.below(26)));
  char digits[4];
  for (char& d : digits) {
    d = kDigits[number % 36];
    number /= 36;
  }
  for (int i = 3; i >= 0; --i) name.push_back(digits[i]);
  name.push_back('.');
  name.append(kExtensions[rng.below(std::size(kExtensions))]);
  return name;
}

std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void appendWords(std::string& text, Rng& rng, std::size_t length) {
  while (text.size() < length) {
    if (!text.empty()) text.push_back(' ');
    // Now and then two blanks, as after a full stop.
    if (!text.empty() && rng.chance(30)) text.push_back(' ');
    text.append(kWords[rng.below(std::size(kWords))]);
  }
}

// Most descriptions fit one or two lines of the filebase; some run long.
std::size_t descriptionLength(Rng& rng) {
  std::uint64_t kind = rng.below(100);
  if (kind < 70) return 20 + rng.below(60);
  if (kind < 95) return 80 + rng.below(170);
  return 250 + rng.below(350);
}

void fail(const std::string& what) {
  std::fprintf(stderr, "make_board: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote < 0) {
      if (errno == EINTR) continue;
      fail(path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

// --sparse: the files' sizes without their blocks.
bool sparseFiles = false;

// `filler`: a file of the area, whose bytes do not matter (only its size).
void writeFile(const std::string& path, std::string_view bytes, std::int64_t mtime, bool filler = false) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(path);
  if (sparseFiles && filler) {
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) fail(path);
  } else {
    writeAll(fd, bytes, path);
  }
  // A fixed date, so that the board is the same on every run; the import
  // takes the birth time where the file system keeps one, but the listing
  // of the reference shows this one.
  struct timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  if (::futimens(fd, times) != 0) fail(path);
  if (::close(fd) != 0) fail(path);
}

AreaStats makeArea(const Board& board, int area, std::uint64_t listedFiles) {
  Rng rng(board.seed * std::uint64_t{0x100000001B3} + static_cast<std::uint64_t>(area));
  AreaStats stats;
  const std::filesystem::path directory = board.root / "FILES" / areaDirectoryName(area);
  std::filesystem::create_directories(directory);
  const std::string prefix = directory.string() + "/";

  // Contents of the files: only their sizes matter to an import.
  static const std::string kFiller(8192, 'x');
  std::string listing;
  listing.reserve(static_cast<std::size_t>(listedFiles) * 110);
  auto line = [&](std::string_view text) {
    listing.append(text);
    listing.append("\r\n");
    ++stats.lines;
  };
  std::string rule(79, '=');
  line(rule);
  line(" Area " + std::to_string(area) + "  -  files of every kind, uploaded over the years");
  line(rule);
  line("");

  std::vector<std::string> listedNames;  // for the odd duplicate line
  std::string text;
  for (std::uint64_t number = 0; number < listedFiles; ++number) {
    if (number > 0 && rng.chance(2)) {
      line("");
      line("---- Section " + std::to_string(number) + " " + std::string(40, '-'));
      line("");
    }
    std::string name = fileName(rng, number);
    std::int64_t mtime = 788918400 + static_cast<std::int64_t>(rng.below(900000000));  // 1995 to 2023
    std::size_t size = static_cast<std::size_t>(rng.chance(20) ? 2048 + rng.below(6000) : rng.below(2048));
    bool missing = rng.chance(30);
    if (!missing) {
      writeFile(prefix + name, std::string_view(kFiller).substr(0, size), mtime, true);
      ++stats.onDisk;
    }
    // Files on disk that the listing does not name.
    if (rng.chance(20)) {
      writeFile(prefix + "X" + name, std::string_view(kFiller).substr(0, size / 2), mtime, true);
      ++stats.onDisk;
    }
    std::string listedName = rng.chance(100) ? lowerCase(name) : name;
    unsigned downloads = static_cast<unsigned>(rng.chance(950) ? rng.below(200) : rng.below(1000));
    char head[40];
    std::snprintf(head, sizeof head, "%-12s [%3u] ", listedName.c_str(), downloads);
    text.assign(head);
    std::string description;
    appendWords(description, rng, descriptionLength(rng));
    text.append(description);
    line(text);
    ++stats.listed;
    // Continuation lines of a description that runs over several lines.
    if (rng.chance(150)) {
      std::uint64_t more = 1 + rng.below(3);
      for (std::uint64_t i = 0; i < more; ++i) {
        text.assign("             |     ");
        std::string words;
        appendWords(words, rng, 30 + rng.below(40));
        text.append(words);
        line(text);
      }
    }
    listedNames.push_back(listedName);
    // Now and then a file is listed a second time further down.
    if (listedNames.size() > 10 && rng.chance(2)) {
      std::string again = listedNames[rng.below(listedNames.size())];
      std::snprintf(head, sizeof head, "%-12s [%3u] ", again.c_str(), 0u);
      text.assign(head);
      text.append("listed again: see above");
      line(text);
    }
  }
  line("");
  line(" " + std::to_string(stats.listed) + " files listed");
  // Some listings were edited with tools that close them with Ctrl-Z.
  if (area % 2 == 1) listing.push_back('\x1a');
  stats.bytes = listing.size();
  writeFile(prefix + "FILES.BBS", listing, 1700000000);
  return stats;
}

void writeConfiguration(const Board& board) {
  std::string prm =
      "; tarvick column layout of the synthetic benchmark board\n"
      "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\nDLCOUNTERLEN 5\nFDESCSTART 20\n";
  writeFile((board.root / "tarvick.prm").string(), prm, 1700000000);
  std::string areas = "; file areas of the synthetic benchmark board\n";
  for (int area = 1; area <= board.areas; ++area) {
    areas += "\nAREABEGIN\nNAME Area" + std::to_string(area) + "\nDLPATH FILES\\" + areaDirectoryName(area) +
             "\nNUMBER " + std::to_string(area * 10) + "\nAREAEND\n";
  }
  writeFile((board.root / "File_Areas").string(), areas, 1700000000);
}

[[noreturn]] void usage() {
  std::fputs("usage: make_board [--areas N] [--files N] [--seed N] [--threads N] [--sparse] DIRECTORY\n",
             stderr);
  std::exit(2);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  Board board;
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::string root;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--areas" && i + 1 < argc)
      board.areas = static_cast<int>(number(argv[++i]));
    else if (arg == "--files" && i + 1 < argc)
      board.files = number(argv[++i]);
    else if (arg == "--seed" && i + 1 < argc)
      board.seed = number(argv[++i]);
    else if (arg == "--sparse")
      sparseFiles = true;
    else if (arg == "--threads" && i + 1 < argc)
      threads = static_cast<unsigned>(std::max<std::uint64_t>(1, number(argv[++i])));
    else if (!arg.empty() && arg[0] != '-' && root.empty())
      root = arg;
    else
      usage();
  }
  if (root.empty() || board.areas < 1 || board.areas > 99999) usage();
  board.root = root;
  if (std::filesystem::exists(board.root / "FILES")) {
    std::fprintf(stderr, "make_board: %s already holds a board\n", root.c_str());
    return 1;
  }
  std::filesystem::create_directories(board.root);
  writeConfiguration(board);

  auto areaCount = static_cast<std::uint64_t>(board.areas);
  std::vector<AreaStats> stats(static_cast<std::size_t>(board.areas));
  std::atomic<int> nextArea{1};
  auto work = [&] {
    for (int area = nextArea++; area <= board.areas; area = nextArea++) {
      auto index = static_cast<std::uint64_t>(area - 1);
      std::uint64_t listed = board.files / areaCount + (index < board.files % areaCount ? 1 : 0);
      stats[static_cast<std::size_t>(index)] = makeArea(board, area, listed);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::min<unsigned>(threads, static_cast<unsigned>(board.areas)); ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();

  AreaStats total;
  for (const AreaStats& s : stats) {
    total.listed += s.listed;
    total.onDisk += s.onDisk;
    total.lines += s.lines;
    total.bytes += s.bytes;
  }
  char summary[160];
  std::snprintf(summary, sizeof summary, "listed=%llu on_disk=%llu lines=%llu bytes=%llu\n",
                static_cast<unsigned long long>(total.listed), static_cast<unsigned long long>(total.onDisk),
                static_cast<unsigned long long>(total.lines), static_cast<unsigned long long>(total.bytes));
  // The benchmark scripts read the counts back from the board itself.
  writeFile((board.root / "board.txt").string(), summary, 1700000000);
  std::fputs(summary, stdout);
  return 0;
}
