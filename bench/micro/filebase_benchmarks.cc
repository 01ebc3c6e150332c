// Micro benchmarks of the filebase calls that the import makes per file,
// through the same C operations the program calls: the fifteen calls of a
// registration, and the find, describe and store of the description pass.
// Each runs in a fresh filebase inside one open import, as a real run does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "fsys/fsys.h"
#include "fsys/register_file.h"
#include "support/temp_dir.h"

namespace {

// Names in no particular order, as listings are: consecutive numbers would
// make the name index grow only at its end.
std::string scatteredName(std::uint64_t number) {
  std::uint64_t scrambled = (number * 0x9E3779B1u) & 0xFFFFFFFu;
  char name[16];
  std::snprintf(name, sizeof name, "%07llX.ZIP", static_cast<unsigned long long>(scrambled));
  return name;
}

const char kDescription[] =
    "Sector-level disk editor with undo, searching and a hex view. Works under\n"
    " OS/2 2.1 and later, needs EMX 0.9d; source included, free for any use.";

// The registration the import makes, of a file in area 1.
void registerListedFile(FSYSHANDLE handle, std::string name) {
  tarvick::RegisteredFile file;
  file.name = std::move(name);
  file.area = 1;
  file.pathIndex = 0;
  file.dateWord = 0x5A21;
  file.timeWord = 0x6000;
  file.size = 123456;
  file.downloads = 42;
  tarvick::registerFile(handle, file);
}

class OpenImport {
 public:
  OpenImport() {
    if (FSYSINIT() != 0) return;
    ready_ = FSYSOPEN(dir_.str().c_str(), &handle_, FSYS_OPEN_IMPORT) == 0;
  }
  ~OpenImport() {
    // Rolled back, not committed: the commit is no per-file cost.
    FSYSDEINIT();
  }
  OpenImport(const OpenImport&) = delete;
  OpenImport& operator=(const OpenImport&) = delete;
  bool ready() const { return ready_; }
  FSYSHANDLE handle() const { return handle_; }

 private:
  tarvick::testing::TempDir dir_;
  FSYSHANDLE handle_ = 0;
  bool ready_ = false;
};

void BM_RegisterFile(benchmark::State& state) {
  OpenImport import;
  if (!import.ready()) {
    state.SkipWithError("cannot open a filebase");
    return;
  }
  std::uint64_t number = 0;
  for (auto _ : state) registerListedFile(import.handle(), scatteredName(number++));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegisterFile);

// range(0) files registered first; then each iteration describes one of
// them, in listing order.
void BM_DescribeFile(benchmark::State& state) {
  OpenImport import;
  if (!import.ready()) {
    state.SkipWithError("cannot open a filebase");
    return;
  }
  auto files = static_cast<std::uint64_t>(state.range(0));
  for (std::uint64_t i = 0; i < files; ++i) registerListedFile(import.handle(), scatteredName(i));
  // The first search of a first import builds the name index; that is not
  // a per-file cost.
  FSYSFINDEXACT(import.handle(), "", 1);
  std::uint64_t number = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    std::string name = scatteredName(number++ % files);
    if (FSYSFINDEXACT(import.handle(), name.c_str(), 1) != 0) continue;
    ++found;
    FSYSSETFILEDESCRIPTION(import.handle(), kDescription);
    FSYSSETFILERECORD(import.handle());
  }
  if (found != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a registered file was not found");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DescribeFile)->Arg(100000);

// The description pass's lookup of a line whose file was never registered.
void BM_FindMissingFile(benchmark::State& state) {
  OpenImport import;
  if (!import.ready()) {
    state.SkipWithError("cannot open a filebase");
    return;
  }
  for (std::uint64_t i = 0; i < 100000; ++i) registerListedFile(import.handle(), scatteredName(i));
  FSYSFINDEXACT(import.handle(), "", 1);
  std::uint64_t number = 0;
  for (auto _ : state) {
    std::string name = "X" + scatteredName(number++);
    benchmark::DoNotOptimize(FSYSFINDEXACT(import.handle(), name.c_str(), 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindMissingFile);

}  // namespace
