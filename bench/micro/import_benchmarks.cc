// Micro benchmarks of the import's per-line work: reading a listing line,
// cutting its fields, reflowing its description, and finding its file in
// the download directory. Each works on data shaped like a real listing
// (see make_board.cc for the same shapes at board size).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/directory_search.h"
#include "board/listing_fields.h"
#include "board/name_match.h"
#include "board/reflow.h"
#include "board/settings.h"
#include "board/text_reader.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarvick {
namespace {

constexpr std::string_view kWords[] = {"archive", "utility", "for",  "the",     "OS/2",  "DOS",  "with",
                                       "and",     "a",       "fast", "version", "small", "game", "editor",
                                       "viewer",  "network", "mail", "reader",  "REXX",  "386",  "(c)"};

// A fixed sequence, so that every run measures the same lines.
std::uint64_t nextRandom(std::uint64_t& state) {
  state = state * 6364136223846793005ull + 1442695040888963407ull;
  return state >> 33;
}

std::string words(std::uint64_t& state, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text.push_back(' ');
    text.append(kWords[nextRandom(state) % std::size(kWords)]);
  }
  return text;
}

std::string fileName(std::size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "F%07zu.ZIP", number % 10000000);
  return name;
}

// A listing line in the demo board's layout: name in 1-12, counter in
// brackets at 14-18, description from 20.
std::string listingLine(std::uint64_t& state, std::size_t number, std::size_t descriptionLength) {
  char head[32];
  std::snprintf(head, sizeof head, "%-12s [%3u] ", fileName(number).c_str(),
                static_cast<unsigned>(nextRandom(state) % 200));
  return head + words(state, descriptionLength);
}

Settings demoSettings() {
  Settings settings;
  settings.fileNameStart = 1;
  settings.fileNameLength = 12;
  settings.downloadCounterStart = 14;
  settings.downloadCounterLength = 5;
  settings.fileDescriptionStart = 20;
  return settings;
}

// A listing of 20,000 lines in CR LF, most of them file lines, some
// continuation and blank lines, closed by a Ctrl-Z.
std::string listingText() {
  std::uint64_t state = 1;
  std::string text;
  for (std::size_t i = 0; i < 20000; ++i) {
    if (i % 50 == 49)
      text += "\r\n";
    else if (i % 7 == 6)
      text += "             |     " + words(state, 50) + "\r\n";
    else
      text += listingLine(state, i, 40 + nextRandom(state) % 120) + "\r\n";
  }
  text.push_back('\x1a');
  return text;
}

void BM_ReadListingLines(benchmark::State& state) {
  testing::TempDir dir;
  std::string text = listingText();
  std::string path = dir.write("FILES.BBS", text).string();
  TextReader reader(kListingLineCapacity);
  std::string line;
  std::size_t lines = 0;
  for (auto _ : state) {
    reader.open(path);
    while (reader.readLine(line)) {
      benchmark::DoNotOptimize(line.data());
      ++lines;
    }
    reader.close();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(lines));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ReadListingLines);

void BM_CutField(benchmark::State& state) {
  std::uint64_t seed = 3;
  std::string line = listingLine(seed, 42, 100);
  for (auto _ : state) benchmark::DoNotOptimize(cutField(line, 20, 0));
}
BENCHMARK(BM_CutField);

// The three fields that the two passes take from every line.
void BM_ListingFields(benchmark::State& state) {
  std::uint64_t seed = 5;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 256; ++i) lines.push_back(listingLine(seed, i, 40 + nextRandom(seed) % 120));
  Settings settings = demoSettings();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& line = lines[i++ & 255];
    benchmark::DoNotOptimize(listingFileName(line, settings));
    benchmark::DoNotOptimize(listingDownloadCount(line, settings));
    benchmark::DoNotOptimize(listingDescription(line, settings));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ListingFields);

// A description field of the given length, with the odd double blank.
void BM_ReflowDescription(benchmark::State& state) {
  std::uint64_t seed = 7;
  std::string field = words(seed, static_cast<std::size_t>(state.range(0)));
  for (std::size_t at = 10; at < field.size(); at += 37)
    if (field[at] == ' ') field.insert(at, " ");
  for (auto _ : state) benchmark::DoNotOptimize(reflowDescription(field));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(field.size()));
}
BENCHMARK(BM_ReflowDescription)->Arg(40)->Arg(150)->Arg(600)->Arg(3999);

// A download directory of `range(0)` files, made once per benchmark run
// (with plain system calls: a stream per file made the setup of 100,000
// files take half a minute).
class DownloadDirectory {
 public:
  explicit DownloadDirectory(std::size_t files) {
    path_ = (dir_.path() / "area").string();
    std::filesystem::create_directory(path_);
    for (std::size_t i = 0; i < files; ++i) {
      std::string file = path_ + "/" + fileName(i);
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, "x", 1) != 1) std::abort();
      ::close(fd);
    }
  }
  const std::string& path() const { return path_; }

 private:
  testing::TempDir dir_;
  std::string path_;
};

// Google Benchmark calls a benchmark several times to settle its iteration
// count; the directories are made once and removed when the process ends.
const DownloadDirectory& downloadDirectory(std::size_t files) {
  static std::map<std::size_t, std::unique_ptr<DownloadDirectory>> made;
  std::unique_ptr<DownloadDirectory>& directory = made[files];
  if (!directory) directory = std::make_unique<DownloadDirectory>(files);
  return *directory;
}

void BM_EnterDirectory(benchmark::State& state) {
  auto files = static_cast<std::size_t>(state.range(0));
  const DownloadDirectory& directory = downloadDirectory(files);
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
  // Left each time: a directory entered again unchanged keeps its listing.
  for (auto _ : state) {
    search->enterDirectory(directory.path());
    search->leaveDirectory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}
BENCHMARK(BM_EnterDirectory)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A directory entered and every name looked up once, as a listing names
// them: what the registration pass pays per listed file for the directory,
// stats included. One name in ten is in lower case, one in thirty is not on
// disk.
void BM_FindListedFile(benchmark::State& state) {
  auto files = static_cast<std::size_t>(state.range(0));
  const DownloadDirectory& directory = downloadDirectory(files);
  std::vector<std::string> names;
  for (std::size_t i = 0; i < files; ++i) {
    std::string name = fileName(i);
    if (i % 30 == 0) name[0] = 'G';
    if (i % 10 == 0)
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    names.push_back(name);
  }
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
  std::size_t found = 0;
  for (auto _ : state) {
    search->enterDirectory(directory.path());
    for (const std::string& name : names)
      if (search->find(name)) ++found;
    search->leaveDirectory();
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files));
}
BENCHMARK(BM_FindListedFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// The lookup alone: every file has been stat'ed once already, as for a
// name that a listing holds twice.
void BM_FindKnownFile(benchmark::State& state) {
  auto files = static_cast<std::size_t>(state.range(0));
  const DownloadDirectory& directory = downloadDirectory(files);
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
  search->enterDirectory(directory.path());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < files; ++i) names.push_back(fileName((i * 7919) % files));
  for (const std::string& name : names) search->find(name);
  std::size_t i = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    if (search->find(names[i])) ++found;
    if (++i == files) i = 0;
  }
  if (found != static_cast<std::size_t>(state.iterations())) state.SkipWithError("a file on disk was not found");
}
BENCHMARK(BM_FindKnownFile)->Arg(1000)->Arg(100000);

// A listing of distinct patterns that find nothing, each looked up once:
// "F0001234?.ARJ" begins with letters that one name begins with; with
// `starred`, "*0001234.ARJ" begins with a wildcard and tries every name.
void findMissingPatterns(benchmark::State& state, bool starred) {
  auto files = static_cast<std::size_t>(state.range(0));
  const DownloadDirectory& directory = downloadDirectory(files);
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
  search->enterDirectory(directory.path());
  std::size_t i = 0;
  std::size_t found = 0;
  char pattern[32];
  for (auto _ : state) {
    std::snprintf(pattern, sizeof pattern, starred ? "*%07zu.ARJ" : "F%07zu?.ARJ", i++ % 10000000);
    if (search->find(pattern)) ++found;
  }
  if (found != 0) state.SkipWithError("a pattern that names no file found one");
}
void BM_FindMissingPattern(benchmark::State& state) { findMissingPatterns(state, false); }
void BM_FindMissingStarredPattern(benchmark::State& state) { findMissingPatterns(state, true); }
BENCHMARK(BM_FindMissingPattern)->Arg(40000);
BENCHMARK(BM_FindMissingStarredPattern)->Arg(40000)->Unit(benchmark::kMicrosecond);

void BM_WildcardMatch(benchmark::State& state) {
  const std::string_view patterns[] = {"*.ZIP", "f00012??.zip", "*1*2*.Z?P", "F*"};
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 256; ++i) names.push_back(fileName(i * 37));
  std::size_t i = 0;
  std::size_t matched = 0;
  for (auto _ : state) {
    if (wildcardMatch(patterns[i & 3], names[(i >> 2) & 255])) ++matched;
    ++i;
  }
  benchmark::DoNotOptimize(matched);
}
BENCHMARK(BM_WildcardMatch);

}  // namespace
}  // namespace tarvick
