/*
 * Tests how names are looked up in a directory on disk, with real files, links, fifos and sockets
 * made in scratch directories. The usual path is to make the entries first, then call
 * enterDirectory(), which takes the listing, and then ask find(), telling files apart by their
 * sizes. Other tests call dosDateTime(), localPath(), findListing() and wildcardMatch() directly.
 * Several tests make names that differ only in case, so the temporary directory must lie on a
 * case-sensitive file system. The time zone belongs to the whole process, so tests that depend on
 * it hold a TimeZone while they run.
 */
#include "import/directory_search.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvick {
namespace {

using namespace std::string_view_literals;

// A scratch directory, removed with everything in it at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dirsearch-XXXXXX").string();
    // mkdtemp() writes the name it chose over the six X's in place, so it needs a writable buffer,
    // and `pattern` is the real path afterwards.
    char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    // A test may have taken the directory's permissions away, and without them remove_all() could
    // not list or empty it. Both calls take an error_code because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string at(std::string_view name) const { return path_ + "/" + std::string(name); }

  // A regular file of `size` bytes; the size tells the tests which file a
  // search found.
  void file(std::string_view name, std::size_t size) const {
    std::FILE* out = std::fopen(at(name).c_str(), "wb");
    // A fatal assertion returns from the function it stands in, which is why these helpers return
    // void. It ends the helper, not the test that called it.
    ASSERT_NE(out, nullptr) << at(name);
    std::string bytes(size, 'x');
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
    ASSERT_EQ(std::fclose(out), 0);
  }
  void directory(std::string_view name) const { ASSERT_EQ(::mkdir(at(name).c_str(), 0755), 0) << at(name); }
  // The target is stored as given and resolved from the link's own directory, so a bare name such
  // as "Readme.TXT" leads to the file beside the link whatever the working directory is. The
  // target need not exist, which allows broken links and loops.
  void symlink(std::string_view name, std::string_view target) const {
    ASSERT_EQ(::symlink(std::string(target).c_str(), at(name).c_str()), 0) << at(name);
  }
  void fifo(std::string_view name) const { ASSERT_EQ(::mkfifo(at(name).c_str(), 0644), 0) << at(name); }
  void socket(std::string_view name) const {
    std::string where = at(name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below takes size() + 1 bytes: the path and its terminating
    // zero.
    ASSERT_LT(where.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
    // The leading :: reaches the system call; a plain socket() would name this member function.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Binding is what creates the entry in the directory, and the entry stays when the descriptor
    // is closed. The result is kept and checked after the close, so a failed bind leaks no
    // descriptor.
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << where;
  }

 private:
  std::string path_;
};

// Makes a name readable in a failure message: bytes outside 0x20 to 0x7E become \xNN, so a zero
// byte shows as \x00 instead of vanishing.
std::string printable(std::string_view text) {
  std::string out;
  for (char raw : text) {
    // Where char is signed, 0xC4 would be negative and print as FFFFFFC4; as unsigned char it
    // gives two digits, and the four characters and the zero fit in `hex`.
    auto c = static_cast<unsigned char>(raw);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Everything a download directory may hold, next to the files a listing
// means; each regular file has its own size.
class DirectorySearchFind : public ::testing::Test {
 protected:
  // The directory is entered last because the listing is taken at that moment; an entry added
  // after it would not be found. A new regular file needs a size that no other one has, or a test
  // could not tell which of the two was found.
  void SetUp() override {
    dir.file("DEMO1.ZIP", 11);
    dir.file("demo2.zip", 12);
    dir.file("FOO.ZIP", 21);
    dir.file("foo.zip", 22);
    dir.file("Readme.TXT", 31);
    dir.file("_A.TXT", 51);
    dir.file("AB.TXT", 52);
    dir.file("\xC4RGER.TXT", 61);
    dir.file("\x01\xFF.BIN", 81);
    dir.file(".hidden.zip", 41);
    dir.directory("SUBDIR.ZIP");
    dir.file("SUBDIR.ZIP/inner.txt", 91);
    // The first spelling is a link to a directory, the second a file.
    dir.symlink("BAR.ZIP", "SUBDIR.ZIP");
    dir.file("bar.zip", 71);
    dir.directory("Qux.ZIP");
    dir.file("qux.zip", 72);
    dir.symlink("link.txt", "Readme.TXT");
    dir.symlink("dirlink.zip", "SUBDIR.ZIP");
    dir.symlink("broken.txt", "nowhere.txt");
    dir.symlink("loop1", "loop2");
    dir.symlink("loop2", "loop1");
    dir.fifo("APIPE.ZIP");
    dir.symlink("fifolink", "APIPE.ZIP");
    dir.socket("sock.zip");
    search->enterDirectory(dir.path());
  }

  // Declared before `search`, so it is destroyed after it: the search is gone before its directory
  // is removed.
  ScratchDirectory dir;
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
};

// Runs each name through find() twice, so that an answer kept from the first call is checked as
// well as a fresh one.
TEST_F(DirectorySearchFind, FindsOnlyRegularFilesInFoldedOrder) {
  struct Case {
    std::string_view name;
    // Empty when find() must return nothing.
    std::optional<std::uint32_t> size;  // of the file that must be found
  };
  // The sv suffix on the name with a zero byte keeps that byte. As a plain literal the view would
  // stop before it, and the case would ask for "DEMO1.ZIP", which exists.
  const Case cases[] = {
      // Exact names, in any case.
      {"DEMO1.ZIP", 11},
      {"demo1.zip", 11},
      {"Demo2.Zip", 12},
      {"README.TXT", 31},
      {"readme.txt", 31},
      // Two spellings on disk: the first in byte order.
      {"FOO.ZIP", 21},
      {"foo.zip", 21},
      // The first spelling is no regular file, so the next one counts.
      {"BAR.ZIP", 71},
      {"QUX.ZIP", 72},
      // A link is the file it leads to.
      {"LINK.TXT", 31},
      // Bytes from 0x80 up match only themselves.
      {"\xC4RGER.TXT", 61},
      {"\xC4rger.txt", 61},
      {"\xE4RGER.TXT", std::nullopt},
      {"\x01\xFF.bin", 81},
      // Wildcards: the first regular file in folded order. Folding is to
      // upper case, so "AB.TXT" comes before "_A.TXT"; the fifo and the link
      // to a directory that sort before bar.zip are passed over.
      {"*.ZIP", 71},
      {"*.zip", 71},
      {"DEMO?.ZIP", 11},
      {"demo2.*", 12},
      {"F*.zip", 21},
      {"*.TXT", 52},
      {"?A.TXT", 51},
      {"*", 81},  // "\x01" sorts before every letter
      {"?\xFF.BIN", 81},
      {"*RGER.TXT", 61},
      {"DEMO?.ZI", std::nullopt},
      {"*.NONE", std::nullopt},
      {"*hidden*", std::nullopt},
      {".*", std::nullopt},
      {"*PIPE.ZIP", std::nullopt},
      {"LOOP?", std::nullopt},
      {"NOPE.ZIP", std::nullopt},
      // Never found: hidden files, directories, links that lead nowhere
      // regular, fifos, sockets.
      {".hidden.zip", std::nullopt},
      {"SUBDIR.ZIP", std::nullopt},
      {"dirlink.zip", std::nullopt},
      {"broken.txt", std::nullopt},
      {"loop1", std::nullopt},
      {"APIPE.ZIP", std::nullopt},
      {"fifolink", std::nullopt},
      {"sock.zip", std::nullopt},
      // Names that would leave the directory or name the directory itself.
      {"", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"a/b", std::nullopt},
      {"a\\b", std::nullopt},
      {"SUBDIR.ZIP/inner.txt", std::nullopt},
      {"SUBDIR.ZIP\\inner.txt", std::nullopt},
      {"*/inner.txt", std::nullopt},
      {"./DEMO1.ZIP", std::nullopt},
      {"DEMO1.ZIP\0"sv, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.name));
    std::optional<FoundFile> found = search->find(c.name);
    // Comparing presence first makes the dereference of c.size below valid: past this line, a
    // found file means that a size was expected.
    ASSERT_EQ(found.has_value(), c.size.has_value());
    if (found) {
      EXPECT_EQ(found->size, *c.size);
    }
    // A second look gives the same answer.
    std::optional<FoundFile> again = search->find(c.name);
    ASSERT_EQ(again.has_value(), c.size.has_value());
    if (again) {
      EXPECT_EQ(again->size, *c.size);
    }
  }
}

TEST_F(DirectorySearchFind, ParentDirectoryIsNeverReached) {
  // A file beside the download directory, reachable by path but not by name.
  std::string parentName = std::filesystem::path(dir.path()).filename().string();
  dir.file("inside.txt", 5);
  search->enterDirectory(dir.path() + "/SUBDIR.ZIP");
  // Shows that the subdirectory was entered and listed; otherwise the refusals below would pass on
  // an empty listing.
  EXPECT_TRUE(search->find("inner.txt"));
  EXPECT_FALSE(search->find("../inside.txt"));
  EXPECT_FALSE(search->find("..\\inside.txt"));
  EXPECT_FALSE(search->find("../" + parentName + "/inside.txt"));
  // An absolute path to an existing file is refused too, since what find() takes is a name within
  // the entered directory.
  EXPECT_FALSE(search->find(dir.at("inside.txt")));
}

TEST(DirectorySearch, EnteringReplacesTheDirectoryAndListsItOnce) {
  ScratchDirectory first;
  ScratchDirectory second;
  first.file("ONLY_A.TXT", 1);
  second.file("ONLY_B.TXT", 2);
  auto search = makeDiskDirectorySearch();
  // With no directory entered, find() returns nothing rather than looking in the working
  // directory.
  EXPECT_FALSE(search->find("ONLY_A.TXT")) << "before any directory";

  search->enterDirectory(first.path());
  EXPECT_TRUE(search->find("ONLY_A.TXT"));
  // The same pattern is asked again after the second directory is entered. An answer remembered
  // from here would give size 1 there, where 2 is right.
  EXPECT_TRUE(search->find("*.TXT"));
  search->enterDirectory(second.path());
  EXPECT_FALSE(search->find("ONLY_A.TXT"));
  std::optional<FoundFile> pattern = search->find("*.TXT");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->size, 2u) << "a pattern's answer belongs to its directory";

  // The directory was listed on entering: a file made afterwards is not seen
  // until the directory is entered again.
  second.file("LATER.TXT", 3);
  EXPECT_FALSE(search->find("LATER.TXT"));
  search->enterDirectory(second.path());
  EXPECT_TRUE(search->find("LATER.TXT"));

  // Entering a directory that cannot be listed still drops the one before it, so ONLY_B.TXT is
  // gone although its directory has not changed.
  search->enterDirectory(first.path() + "/missing");
  EXPECT_FALSE(search->find("ONLY_B.TXT"));
  EXPECT_FALSE(search->find("*"));
}

// A directory prepared beforehand is listed on another thread; entering it
// must find what entering it alone finds, and a prepared directory that is
// not the one entered must never answer.
TEST(DirectorySearch, PreparedDirectoryAnswersOnlyWhenEntered) {
  ScratchDirectory first;
  ScratchDirectory second;
  first.file("ONLY_A.TXT", 1);
  // A second spelling makes the prepared listing show its order: 'O' is 0x4F and 'o' is 0x6F, so
  // the file of 1 byte comes before the one of 5.
  first.file("only_a.txt", 5);
  second.file("ONLY_B.TXT", 2);
  auto search = makeDiskDirectorySearch();

  search->prepareDirectory(first.path());
  EXPECT_FALSE(search->find("ONLY_A.TXT")) << "prepared is not entered";
  search->enterDirectory(first.path());
  std::optional<FoundFile> found = search->find("Only_A.Txt");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 1u) << "the first spelling in byte order";
  ASSERT_TRUE(search->find("*.TXT"));

  search->prepareDirectory(first.path());
  // Entering a directory other than the prepared one must list it at that point and leave the
  // prepared listing unused.
  search->enterDirectory(second.path());
  EXPECT_FALSE(search->find("ONLY_A.TXT")) << "another directory was prepared";
  found = search->find("*.TXT");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 2u);

  // A failed preparation must end as a failed entering does, with an empty result and nothing left
  // over from the second directory.
  search->prepareDirectory(first.path() + "/missing");
  search->enterDirectory(first.path() + "/missing");
  EXPECT_FALSE(search->find("ONLY_B.TXT"));
  EXPECT_FALSE(search->find("*"));

  search->prepareDirectory(second.path());
  search->leaveDirectory();
  EXPECT_FALSE(search->find("ONLY_B.TXT")) << "leaving forgets the prepared directory too";
  // Forgetting a prepared listing does not bar its directory: entering it after leaving finds its
  // files again.
  search->enterDirectory(second.path());
  EXPECT_TRUE(search->find("ONLY_B.TXT"));
  // A search destroyed while a directory is being prepared waits for it.
  search->prepareDirectory(first.path());
  search.reset();
}

TEST(DirectorySearch, DirectoryThatCannotBeListedFindsNothing) {
  ScratchDirectory dir;
  dir.file("FILE.TXT", 1);
  auto search = makeDiskDirectorySearch();
  // A path that does not exist, one that names a regular file, and an empty one. The empty path
  // must not be taken for the working directory or the root, where "*" could find something.
  for (const std::string& where : {dir.at("missing"), dir.at("FILE.TXT"), std::string()}) {
    SCOPED_TRACE(where);
    search->enterDirectory(where);
    EXPECT_FALSE(search->find("FILE.TXT"));
    EXPECT_FALSE(search->find("*"));
  }
}

TEST(DirectorySearch, DirectoryWithoutReadPermissionFindsNothing) {
  // Mode bits do not stop root, so under root the listing would succeed and the expectations below
  // would fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory regardless of its mode";
  ScratchDirectory dir;
  dir.file("FILE.TXT", 1);
  // Mode 0 also takes away write and search permission, so the file has to be made before this.
  // ScratchDirectory's destructor gives the owner's permissions back.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0), 0);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.path());
  EXPECT_FALSE(search->find("FILE.TXT"));
  EXPECT_FALSE(search->find("*"));
}

// Sizes are reported in 32 bits. Plain truncation would turn 0x100000000 into 0, 0x100000001 into
// 1 and 5 GiB into 1 GiB; the expected result for each of them is 0xFFFFFFFF, which is also the
// largest size reported exactly.
TEST(DirectorySearch, SizeOfFourGibibytesOrMoreClamps) {
  ScratchDirectory dir;
  struct Case {
    const char* name;
    off_t length;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"EMPTY.BIN", 0, 0},
      {"SMALL.BIN", 123, 123},
      {"LARGEST.BIN", 0xFFFFFFFFll, 0xFFFFFFFFu},
      {"FOURGIB.BIN", 0x100000000ll, 0xFFFFFFFFu},
      {"OVER.BIN", 0x100000001ll, 0xFFFFFFFFu},
      {"HUGE.BIN", 5ll << 30, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // Sparse: ftruncate allocates no blocks.
    int fd = ::open(dir.at(c.name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    int truncated = ::ftruncate(fd, c.length);
    ::close(fd);
    // The descriptor is closed by now, so skipping here leaks nothing. A file system with a
    // smaller limit on file size says nothing about the clamping.
    if (truncated != 0) GTEST_SKIP() << "the file system takes no sparse file of " << c.length << " bytes";
  }
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FoundFile> found = search->find(c.name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, c.size);
  }
}

// Pins the time zone for the test and restores the process's afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    // Copied into a string because setenv() may invalidate what getenv() returned. An empty
    // optional means that TZ was not set, which differs from TZ set to an empty string.
    if (old != nullptr) saved_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  // Unsets TZ if it was unset before, since an empty value is not the same as none. tzset() has to
  // follow, or the C library could go on using the test's zone.
  ~TimeZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

// For 2000-02-29 12:34:57 the date is 20 << 9 | 2 << 5 | 29 = 0x285D and the time is 12 << 11 | 34
// << 5 | 28 = 0x645C. Clamping goes by the local year, so one moment can be clamped in one zone
// and not in another. In a POSIX TZ value the sign is that of the hours added to local time to get
// UTC, so "TVK-2" lies east and "TVK+5" west.
TEST(DirectorySearch, DosDateTimeInLocalTimeWithinTheDosYears) {
  struct Case {
    const char* zone;
    std::time_t time;
    std::uint16_t date;
    std::uint16_t time_word;
  };
  // Date: day 0-4, month 5-8, year - 1980 9-15. Time: seconds / 2 0-4,
  // minutes 5-10, hours 11-15.
  const Case cases[] = {
      {"UTC", 315532800, 0x0021, 0x0000},   // 1980-01-01 00:00:00
      {"UTC", 315532799, 0x0021, 0x0000},   // 1979-12-31 23:59:59, clamped
      {"UTC", 0, 0x0021, 0x0000},           // 1970
      {"UTC", -1, 0x0021, 0x0000},          // before the epoch
      {"UTC", 951827697, 0x285D, 0x645C},   // 2000-02-29 12:34:57, odd second halved
      {"UTC", 1709214330, 0x585D, 0x6DAF},  // 2024-02-29 13:45:30
      {"UTC", 4354819199, 0xFF9F, 0xBF7D},  // 2107-12-31 23:59:59, the last
      {"UTC", 4354819200, 0xFF9F, 0xBF7D},  // 2108-01-01 00:00:00, clamped
      {"UTC", std::numeric_limits<std::time_t>::max(), 0xFF9F, 0xBF7D},
      {"UTC", std::numeric_limits<std::time_t>::min(), 0x0021, 0x0000},
      // Local time: two hours east, 1979-12-31 23:00 UTC is 1980-01-01 01:00.
      {"TVK-2", 315529200, 0x0021, 0x0800},
      // Five hours west, 1980-01-01 00:00 UTC is still 1979.
      {"TVK+5", 315532800, 0x0021, 0x0000},
      {"TVK+5", 951827697, 0x285D, 0x3C5C},  // 07:34:57
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
    TimeZone zone(c.zone);
    // No case expects 0xAAAA, so a word that dosDateTime() left unwritten shows up as a mismatch.
    std::uint16_t date = 0xAAAA;
    std::uint16_t time = 0xAAAA;
    dosDateTime(c.time, date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time_word);
  }
}

// The time find() must report: the birth time where the file system gives
// one, else the last write.
std::optional<std::time_t> expectedFileTime(const std::string& path, bool& fromBirth) {
  struct statx info {};
  // Flags of 0 follow a symbolic link to its target.
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
  // Asking for the birth time does not mean getting it: stx_mask tells which fields the file
  // system filled in, and stx_btime may be read only if its bit is set.
  fromBirth = (info.stx_mask & STATX_BTIME) != 0;
  return static_cast<std::time_t>(fromBirth ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec);
}

TEST(DirectorySearch, DateIsBirthTimeElseModificationTime) {
  TimeZone zone("UTC");
  ScratchDirectory dir;
  dir.file("OLD.TXT", 1);
  // 1995-06-15 10:20:30: far from the birth time of a file made just now.
  const timespec times[2] = {{803211630, 0}, {803211630, 0}};
  // This sets the access and write times but cannot set the birth time, so afterwards the two
  // candidates for the reported date lie decades apart.
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.at("OLD.TXT").c_str(), times, 0), 0);
  dir.symlink("LINK.TXT", "OLD.TXT");

  bool fromBirth = false;
  std::optional<std::time_t> expected = expectedFileTime(dir.at("OLD.TXT"), fromBirth);
  ASSERT_TRUE(expected);
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  dosDateTime(*expected, date, time);

  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.path());
  // The file by name, through a link, which must report the time of the file it leads to, and by a
  // pattern that matches OLD.TXT alone.
  for (const char* name : {"OLD.TXT", "LINK.TXT", "o*"}) {
    SCOPED_TRACE(name);
    std::optional<FoundFile> found = search->find(name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dosDate, date);
    EXPECT_EQ(found->dosTime, time);
    // Which branch runs depends on the file system. The fixed words check the fallback without
    // help from expectedFileTime(): 15 << 9 | 6 << 5 | 15 = 0x1ECF and 10 << 11 | 20 << 5 | 15 =
    // 0x528F.
    if (fromBirth) {
      EXPECT_NE(found->dosDate, 0x1ECF) << "the 1995 write time, not the birth time";
    } else {
      EXPECT_EQ(found->dosDate, 0x1ECF);  // 1995-06-15
      EXPECT_EQ(found->dosTime, 0x528F);  // 10:20:30
    }
  }
}

// Looks up exact names and patterns among 100001 entries, near both ends of the order and just
// past the last number.
TEST(DirectorySearch, ManyEntries) {
  ScratchDirectory dir;
  constexpr unsigned kCount = 100000;
  for (unsigned i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06u.DAT", i);
    // An empty regular file in one call.
    ASSERT_EQ(::mknod(dir.at(name).c_str(), S_IFREG | 0644, 0), 0) << name;
  }
  // Two of these rewrite empty files made above, and the lower-case one is a new entry.
  // "F09999?.DAT" matches both spellings of number 99990 and must give the upper-case one, 7
  // bytes; "*.dat" must give F000000.DAT, 9 bytes.
  dir.file("F099990.DAT", 7);
  dir.file("f099990.dat", 8);
  dir.file("F000000.DAT", 9);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.path());

  std::optional<FoundFile> last = search->find("f099999.dat");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->size, 0u);
  std::optional<FoundFile> pattern = search->find("F09999?.DAT");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->size, 7u);
  std::optional<FoundFile> first = search->find("*.dat");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size, 9u);
  EXPECT_FALSE(search->find("*.NONE"));
  EXPECT_FALSE(search->find("F100000.DAT"));
}

TEST(DirectorySearch, EveryEntryOfALargeDirectoryKeepsItsOwnSizeAndType) {
  // Large directories are stat'ed by several threads, each a slice of the
  // entries: every file must still get its own size, and every directory
  // and fifo among them must still be passed over.
  ScratchDirectory dir;
  // Among these are 40 directories (7, 1007, up to 39007) and 40 fifos (500, 1500, up to 39500),
  // spread so that they fall into different parts of the listing.
  constexpr unsigned kCount = 40000;
  for (unsigned i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "E%05u.DAT", i);
    if (i % 1000 == 7) {
      dir.directory(name);
    } else if (i % 1000 == 500) {
      dir.fifo(name);
    } else {
      ASSERT_EQ(::mknod(dir.at(name).c_str(), S_IFREG | 0644, 0), 0) << name;
      // Two files share a size only if their numbers differ by a multiple of 4093, so a result
      // stored at a wrong place nearly always shows. File 10000, for instance, has 10000 - 2 *
      // 4093 = 1814 bytes.
      ASSERT_EQ(::truncate(dir.at(name).c_str(), i % 4093), 0) << name;
    }
  }
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.path());
  for (unsigned i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%05u.dat", i);
    std::optional<FoundFile> found = search->find(name);
    // The same two conditions as in the loop that made the entries; they have to change together.
    if (i % 1000 == 7 || i % 1000 == 500) {
      ASSERT_FALSE(found) << name;
    } else {
      ASSERT_TRUE(found) << name;
      ASSERT_EQ(found->size, i % 4093) << name;
    }
  }
}

TEST(DirectorySearch, LeavingTheDirectoryFindsNothingMore) {
  ScratchDirectory dir;
  dir.file("FILE.TXT", 1);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.path());
  // A successful find before leaving makes sure that there is a listing to forget.
  EXPECT_TRUE(search->find("FILE.TXT"));
  search->leaveDirectory();
  EXPECT_FALSE(search->find("FILE.TXT"));
  EXPECT_FALSE(search->find("*"));
  search->enterDirectory(dir.path());
  EXPECT_TRUE(search->find("FILE.TXT")) << "a directory can be entered again";
}

// Backslashes become slashes one for one. Case, drive letters, doubled separators, blanks and a
// trailing separator stay as they are.
TEST(DirectorySearch, LocalPathTurnsBackslashesOnly) {
  EXPECT_EQ(localPath(""), "");
  EXPECT_EQ(localPath("files/demo"), "files/demo");
  EXPECT_EQ(localPath("FILES\\DEMO\\"), "FILES/DEMO/");
  EXPECT_EQ(localPath("\\BBS\\FILES"), "/BBS/FILES");
  EXPECT_EQ(localPath("D:\\FILES"), "D:/FILES");
  EXPECT_EQ(localPath("a\\\\b c"), "a//b c");
}

// Of the regular files named FILES.BBS in some case, the first in byte order is the listing.
// Directories are passed over, links to files count, and a longer, shorter or dotted name does not
// match.
TEST(DirectorySearch, FindListingInAnyCase) {
  enum Kind { kFile, kDirectory, kLinkToFile };
  struct Entry {
    const char* name;
    Kind kind;
  };
  struct Case {
    std::vector<Entry> entries;
    const char* expected;  // nullptr: no listing
  };
  // Where two files compete, the one expected is created second, so taking the first one made
  // would fail.
  const Case cases[] = {
      {{{"FILES.BBS", kFile}}, "FILES.BBS"},
      {{{"files.bbs", kFile}}, "files.bbs"},
      {{{"Files.Bbs", kFile}}, "Files.Bbs"},
      {{{"files.bbs", kFile}, {"Files.Bbs", kFile}}, "Files.Bbs"},
      {{{"files.bbs", kFile}, {"FILES.BBS", kFile}}, "FILES.BBS"},
      {{{"FILES.BBS", kLinkToFile}}, "FILES.BBS"},
      {{{"FILES.BBS", kDirectory}}, nullptr},
      {{{"FILES.BBS", kDirectory}, {"files.bbs", kFile}}, "files.bbs"},
      {{{"Files.Bbs", kDirectory}, {"files.bbs", kFile}}, "files.bbs"},
      {{{"FILES.BB", kFile}, {"FILES.BBS.BAK", kFile}, {".FILES.BBS", kFile}}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so that no entry of one case can answer for the next.
    ScratchDirectory dir;
    std::string trace;
    for (const Entry& entry : c.entries) {
      trace += std::string(entry.name) + " ";
      if (entry.kind == kFile) dir.file(entry.name, 1);
      if (entry.kind == kDirectory) dir.directory(entry.name);
      if (entry.kind == kLinkToFile) {
        dir.file("real.txt", 1);
        dir.symlink(entry.name, "real.txt");
      }
    }
    SCOPED_TRACE(trace);
    std::optional<std::string> listing = findListing(dir.path());
    if (c.expected == nullptr) {
      EXPECT_FALSE(listing) << listing.value_or("");
    } else {
      ASSERT_TRUE(listing);
      // The path must carry the spelling found on disk, not the one searched for.
      EXPECT_EQ(*listing, dir.at(c.expected));
    }
  }
}

TEST(DirectorySearch, FindListingPaths) {
  ScratchDirectory dir;
  dir.file("files.bbs", 1);
  // A slash at the end of the path must not be doubled in the result.
  EXPECT_EQ(findListing(dir.path() + "/"), dir.path() + "/files.bbs");
  EXPECT_FALSE(findListing(dir.at("missing")));
  EXPECT_FALSE(findListing(dir.at("files.bbs")));
  EXPECT_FALSE(findListing(""));
}

// The pattern must cover the whole name, and brackets are ordinary characters. Case folding is for
// ASCII letters alone: "@" and "`", "_" and 0x7F, and 0xC4 and 0xE4 differ by the same bit 0x20 as
// "A" and "a" but must stay different. A name with a leading dot can match here; leaving such
// files out is up to the search.
TEST(DirectorySearch, WildcardMatch) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  // "a*b?d" on "axbbcd" needs a second try: with the first b, "?" takes the other b and "d" meets
  // "c"; the star then has to take one character more, so that the second b, "c" and "d" fit.
  // "*ab" on "aab" needs the same.
  const Case cases[] = {
      {"", "", true},
      {"", "A", false},
      {"*", "", true},
      {"**", "A", true},
      {"?", "", false},
      {"?", "A", true},
      {"?", "AB", false},
      {"ABC", "abc", true},
      {"abc", "ABD", false},
      {"*.ZIP", "demo.zip", true},
      {"*.ZIP", "demo.zip.bak", false},
      {"*.ZIP", ".ZIP", true},
      {"DEMO?.ZIP", "demo1.zip", true},
      {"DEMO?.ZIP", "demo.zip", false},
      {"DEMO?.ZIP", "demo12.zip", false},
      {"*ab", "aab", true},
      {"a*b?d", "axbbcd", true},
      {"a*b*c", "abxbyc", true},
      {"a*b*c", "abxbyd", false},
      {"*a", "ba", true},
      {"a*", "b", false},
      {"[A]", "[a]", true},
      {"@", "`", false},
      {"_", "\x7F", false},
      {"\xC4", "\xC4", true},
      {"\xC4", "\xE4", false},
      {"?", "\xFF", true},
      {"A\0B"sv, "a\0b"sv, true},
      {"A\0B"sv, "a\0c"sv, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.pattern) + " ~ " + printable(c.name));
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches);
  }
}

TEST(DirectorySearch, WildcardMatchWithManyStarsOnLongNames) {
  // Backtracking into every star would take longer than the test may run.
  std::string name(20000, 'a');
  // The first a is fixed at the start, but the other four can be placed in more than 10^15 ways,
  // and none of them helps, as the name has no b.
  EXPECT_FALSE(wildcardMatch("a*a*a*a*a*b", name));
  EXPECT_TRUE(wildcardMatch("a*a*a*a*a*", name));
  // One b at the end makes the pattern that just failed match, while "bb" still asks for one more
  // than there is.
  name.push_back('b');
  EXPECT_TRUE(wildcardMatch("a*a*a*a*a*b", name));
  EXPECT_FALSE(wildcardMatch("a*a*a*a*a*bb", name));
  // A run of stars means the same as a single one and must not cost a search for each star.
  EXPECT_TRUE(wildcardMatch(std::string(5000, '*') + "b", name));
  EXPECT_FALSE(wildcardMatch(std::string(5000, '*') + "c", name));
}

}  // namespace
}  // namespace tarvick
