// Prints the page cache that the filebase library gives the connection an
// import writes through, as that connection's PRAGMA cache_size answers it
// (a negative number is KiB, a positive one pages), so that bench/compare
// gives its reference the same cache. The library keeps its connection to
// itself; this program is linked with --wrap=sqlite3_open_v2 to see the
// handle the library opens, opens a scratch filebase for an import, asks,
// and rolls the import back.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fsys/fsys.h"

extern "C" int __real_sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs);

namespace {
sqlite3* opened = nullptr;
}  // namespace

extern "C" int __wrap_sqlite3_open_v2(const char* filename, sqlite3** db, int flags, const char* vfs) {
  int rc = __real_sqlite3_open_v2(filename, db, flags, vfs);
  if (rc == SQLITE_OK && db != nullptr) opened = *db;
  return rc;
}

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvick-cache-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("writer_cache_size: mkdtemp");
    return 1;
  }
  int result = 1;
  FSYSHANDLE handle = 0;
  if (FSYSINIT() == FSYS_OK && FSYSOPEN(pattern.c_str(), &handle, FSYS_OPEN_IMPORT) == FSYS_OK && opened) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(opened, "PRAGMA cache_size", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      std::printf("%lld\n", static_cast<long long>(sqlite3_column_int64(statement, 0)));
      result = 0;
    }
    sqlite3_finalize(statement);
  }
  if (result != 0) std::fprintf(stderr, "writer_cache_size: cannot open a filebase: %s\n", FSYSLASTERROR());
  FSYSDEINIT();  // rolls the import back
  std::error_code ignored;
  std::filesystem::remove_all(pattern, ignored);
  return result;
}
