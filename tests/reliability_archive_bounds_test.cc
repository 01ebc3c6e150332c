// fsys diz reads each archive in a process of its own whose memory and
// time are bounded (tools/fsys/archive_worker.h): an archive that needs
// more is skipped with the reason, its record left as it was, and the
// archives after it are read as usual by a new reading process. The
// archives are made here: libarchive's writer, and for the memory bound an
// .xz stream whose header is then changed to ask for a 512 MiB dictionary,
// which the decoder allocates before it decodes a byte.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "reliability_support.h"
#include "support/archive_maker.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace tarvick {
namespace {

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint64_t varint(const std::string& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; at < bytes.size(); shift += 7) {
    auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

// A tar.xz holding `members`, whose first block's LZMA2 filter asks for a
// dictionary of 2^(dictionaryCode / 2 + 12) bytes (the .xz format's own
// encoding; 34 is 512 MiB), its header's checksum made good again.
std::string xzAskingForADictionary(const std::vector<testing::ArchiveMember>& members, int dictionaryCode) {
  std::string xz = testing::makeArchive({"ustar", "xz", "xz:compression-level=0", ""}, members);
  constexpr std::size_t kBlock = 12;  // after the stream header
  if (xz.size() < kBlock + 8) throw std::runtime_error("no block in the .xz stream");
  const std::size_t headerSize = (static_cast<unsigned char>(xz[kBlock]) + 1u) * 4u;
  const auto flags = static_cast<unsigned char>(xz[kBlock + 1]);
  std::size_t at = kBlock + 2;
  if ((flags & 0x40) != 0) varint(xz, at);
  if ((flags & 0x80) != 0) varint(xz, at);
  bool patched = false;
  for (unsigned filter = 0; filter <= (flags & 3u); ++filter) {
    const std::uint64_t id = varint(xz, at);
    const std::uint64_t size = varint(xz, at);
    if (id == 0x21 && size == 1) {
      xz[at] = static_cast<char>(dictionaryCode);
      patched = true;
    }
    at += size;
  }
  if (!patched) throw std::runtime_error("no LZMA2 filter in the first block");
  const std::uint32_t check = crc32(xz.substr(kBlock, headerSize - 4));
  for (int i = 0; i < 4; ++i) xz[kBlock + headerSize - 4 + static_cast<std::size_t>(i)] = static_cast<char>(check >> (8 * i));
  return xz;
}

std::string zipWithDiz(const std::string& text) {
  return testing::makeArchive({"zip", "", "", ""}, {{"PROGRAM.EXE", std::string(500, 'p')}, {"FILE_ID.DIZ", text}});
}

struct BoundCase {
  const char* name;
  std::function<std::string()> archive;  // OUTSIZE.ARC: needs more than the bound
  std::vector<std::string> arguments;     // after "fsys diz"
  // Steers the kill shim's stall (reliability_kill_shim.cc), when not empty.
  std::vector<std::pair<std::string, std::string>> environment;
  const char* reason;
  bool needsAddressLimit;
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }

const BoundCase kBoundCases[] = {
    {"ArchiveThatNeedsMoreMemory",
     [] { return xzAskingForADictionary({{"FILE_ID.DIZ", "from a dictionary of 512 MiB\n"}}, 34); },
     {},
     {},
     "skipped: reading it needs more than 256 MiB of memory",
     true},
    {"ArchiveThatTakesLonger",
     [] { return zipWithDiz("a reading that never ends\n"); },
     {"--archive-seconds", "1"},
     {{"TARVICK_STALL_OPEN", "OUTSIZE.ARC"}},
     "skipped: reading it takes longer than 1 second",
     false},
};

class ArchiveBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ArchiveBounds, SkipAnArchiveBeyondThemAndReadTheRest) {
  const BoundCase& c = GetParam();
  // The programs are built as this test is: with AddressSanitizer's
  // runtime here, they have it too.
  if (c.needsAddressLimit && ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so a sanitizer build reads archives "
                    "under the time bound only";
  ASSERT_FALSE(testing::sqlite3Program().empty()) << "the sqlite3 program is needed to look into the filebase";
  TempDir board;
  board.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n");
  board.write("File_Areas", testing::areaBlock("Area", "FILES"));
  board.write("FILES/FILES.BBS", "BEFORE.ZIP\nOUTSIZE.ARC\nAFTER.ZIP\n");
  board.write("FILES/BEFORE.ZIP", zipWithDiz("read before it\n"));
  board.write("FILES/OUTSIZE.ARC", c.archive());
  board.write("FILES/AFTER.ZIP", zipWithDiz("read after it\n"));
  ProcessResult imported = testing::runProcess({TARVICK_BINARY}, board.str());
  ASSERT_EQ(imported.exitCode, 0) << imported.out;

  std::vector<std::string> command = {FSYS_BINARY, "diz"};
  command.insert(command.end(), c.arguments.begin(), c.arguments.end());
  std::vector<std::pair<std::string, std::string>> environment = c.environment;
  // Never created: the stalled reading waits for the bound.
  if (!environment.empty()) environment.emplace_back("TARVICK_STALL_UNTIL", (board.path() / "never").string());
  ProcessResult run = testing::runInBoard(command, board.path(), environment);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("1 Area  OUTSIZE.ARC  record 2: " + std::string(c.reason) + "\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("fsys diz: 3 files, took 2 descriptions, skipped 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(testing::sqlite3(board.str(), "SELECT f.id, CAST(coalesce(d.description, '') AS TEXT) FROM files f "
                                          "LEFT JOIN descriptions d ON d.file_id = f.id ORDER BY f.id;"),
            "1|read before it\n2|\n3|read after it\n");
  EXPECT_EQ(testing::integrityCheck(board.str()), "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Diz, ArchiveBounds, ::testing::ValuesIn(kBoundCases), testing::CaseNamer());

}  // namespace
}  // namespace tarvick
