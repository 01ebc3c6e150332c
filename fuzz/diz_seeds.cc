// Writes the seed corpus of the FILE_ID.DIZ fuzz target: one small archive
// per format and compression that libarchive writes, each with a
// FILE_ID.DIZ behind another member. Made at run time, like the archives
// of the reader's tests, so that no archive of unknown origin is shipped.
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "support/archive_maker.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_diz_seeds DIRECTORY\n");
    return 2;
  }
  using tarvick::testing::ArchiveKind;
  struct Seed {
    const char* name;
    ArchiveKind kind;
  };
  const Seed seeds[] = {
      {"zip-deflate", {"zip", "", "", ""}},
      {"zip-store", {"zip", "", "zip:compression=store", ""}},
      {"zip-zipcrypt", {"zip", "", "zip:encryption=traditional", "secret"}},
      {"zip-aes", {"zip", "", "zip:encryption=aes128", "secret"}},
      {"7z-lzma2", {"7zip", "", "", ""}},
      {"7z-bzip2", {"7zip", "", "7zip:compression=bzip2", ""}},
      {"7z-deflate", {"7zip", "", "7zip:compression=deflate", ""}},
      {"7z-ppmd", {"7zip", "", "7zip:compression=ppmd", ""}},
      {"7z-store", {"7zip", "", "7zip:compression=store", ""}},
      {"ustar", {"ustar", "", "", ""}},
      {"pax", {"pax", "", "", ""}},
      {"gnutar", {"gnutar", "", "", ""}},
      {"cpio-odc", {"odc", "", "", ""}},
      {"cpio-newc", {"newc", "", "", ""}},
      {"ar", {"argnu", "", "", ""}},
      {"xar", {"xar", "", "", ""}},
      {"tar-gz", {"ustar", "gzip", "", ""}},
      {"tar-bz2", {"ustar", "bzip2", "", ""}},
      {"tar-xz", {"ustar", "xz", "", ""}},
      {"tar-lzma", {"ustar", "lzma", "", ""}},
      {"tar-zst", {"ustar", "zstd", "", ""}},
      {"tar-lz4", {"ustar", "lz4", "", ""}},
      {"tar-Z", {"ustar", "compress", "", ""}},
  };
  const std::string diz = "\xDB\xDB TINYGAME 1.0 \xDB\xDB\r\nA maze in 4 KiB.\r\n\x1A";
  for (const Seed& seed : seeds) {
    try {
      std::string bytes = tarvick::testing::makeArchive(
          seed.kind, {{"README.TXT", "Read me first.\r\n"}, {"FILE_ID.DIZ", diz}, {"DOCS/DESC.SDI", "x"}});
      std::ofstream(std::string(argv[1]) + "/" + seed.name, std::ios::binary) << bytes;
    } catch (const std::runtime_error& e) {
      // A format this libarchive cannot write is left out of the seeds.
      std::fprintf(stderr, "fuzz_diz_seeds: %s: %s\n", seed.name, e.what());
    }
  }
  return 0;
}
