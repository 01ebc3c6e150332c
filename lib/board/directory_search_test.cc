#include "board/directory_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/file_time.h"
#include "support/printable.h"
#include "support/temp_dir.h"
#include "support/time_zone.h"

namespace tarvick {
namespace {

using namespace std::string_view_literals;

using testing::printable;

// Everything a download directory may hold, next to the files a listing
// means; each regular file has its own size.
class DirectorySearchFind : public ::testing::Test {
 protected:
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
    search->enterDirectory(dir.str());
  }

  testing::TempDir dir;
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
};

TEST_F(DirectorySearchFind, FindsOnlyRegularFilesInFoldedOrder) {
  struct Case {
    std::string_view name;
    std::optional<std::uint32_t> size;  // of the file that must be found
  };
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
      // A pattern that begins with letters: only the names from them on,
      // in the same folded order.
      {"A*.TXT", 52},
      {"a?.txt", 52},
      {"_*", 51},
      {"b*", 71},
      {"q?x.*", 72},
      {"foo.*", 21},
      {"\xC4*", 61},
      {"\xE4*", std::nullopt},
      {"FOO.Z?", std::nullopt},
      {"Z*", std::nullopt},
      {"readme.txt*", 31},
      // What a pattern's last letters and its length allow.
      {"FO?.ZIP", 21},
      {"FO??.ZIP", std::nullopt},
      {"FOO.Z?P", 21},
      {"*O.ZIP", 21},
      {"*.Z?P", 71},
      {"*?", 81},
      {"??????????", 31},
      {"*??????????", 31},
      {"???????????*", std::nullopt},
      {"?????????*", 11},
      {"*1.zip*", 11},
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
  std::string parentName = std::filesystem::path(dir.str()).filename().string();
  dir.file("inside.txt", 5);
  search->enterDirectory(dir.str() + "/SUBDIR.ZIP");
  EXPECT_TRUE(search->find("inner.txt"));
  EXPECT_FALSE(search->find("../inside.txt"));
  EXPECT_FALSE(search->find("..\\inside.txt"));
  EXPECT_FALSE(search->find("../" + parentName + "/inside.txt"));
  EXPECT_FALSE(search->find(dir.at("inside.txt")));
}

TEST(DirectorySearch, EnteringReplacesTheDirectoryAndListsItOnce) {
  testing::TempDir first;
  testing::TempDir second;
  first.file("ONLY_A.TXT", 1);
  second.file("ONLY_B.TXT", 2);
  auto search = makeDiskDirectorySearch();
  EXPECT_FALSE(search->find("ONLY_A.TXT")) << "before any directory";

  search->enterDirectory(first.str());
  EXPECT_TRUE(search->find("ONLY_A.TXT"));
  EXPECT_TRUE(search->find("*.TXT"));
  search->enterDirectory(second.str());
  EXPECT_FALSE(search->find("ONLY_A.TXT"));
  std::optional<FoundFile> pattern = search->find("*.TXT");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->size, 2u) << "a pattern's answer belongs to its directory";

  // The directory was listed on entering: a file made afterwards is not seen
  // until the directory is entered again.
  second.file("LATER.TXT", 3);
  EXPECT_FALSE(search->find("LATER.TXT"));
  search->enterDirectory(second.str());
  EXPECT_TRUE(search->find("LATER.TXT"));

  search->enterDirectory(first.str() + "/missing");
  EXPECT_FALSE(search->find("ONLY_B.TXT"));
  EXPECT_FALSE(search->find("*"));
}

// A directory prepared beforehand is listed on another thread; entering it
// must find what entering it alone finds, and a prepared directory that is
// not the one entered must never answer.
TEST(DirectorySearch, PreparedDirectoryAnswersOnlyWhenEntered) {
  testing::TempDir first;
  testing::TempDir second;
  first.file("ONLY_A.TXT", 1);
  first.file("only_a.txt", 5);
  second.file("ONLY_B.TXT", 2);
  auto search = makeDiskDirectorySearch();

  search->prepareDirectory(first.str());
  EXPECT_FALSE(search->find("ONLY_A.TXT")) << "prepared is not entered";
  search->enterDirectory(first.str());
  std::optional<FoundFile> found = search->find("Only_A.Txt");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 1u) << "the first spelling in byte order";
  ASSERT_TRUE(search->find("*.TXT"));

  search->prepareDirectory(first.str());
  search->enterDirectory(second.str());
  EXPECT_FALSE(search->find("ONLY_A.TXT")) << "another directory was prepared";
  found = search->find("*.TXT");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 2u);

  search->prepareDirectory(first.str() + "/missing");
  search->enterDirectory(first.str() + "/missing");
  EXPECT_FALSE(search->find("ONLY_B.TXT"));
  EXPECT_FALSE(search->find("*"));

  search->prepareDirectory(second.str());
  search->leaveDirectory();
  EXPECT_FALSE(search->find("ONLY_B.TXT")) << "leaving forgets the prepared directory too";
  search->enterDirectory(second.str());
  EXPECT_TRUE(search->find("ONLY_B.TXT"));
  // A search destroyed while a directory is being prepared waits for it.
  search->prepareDirectory(first.str());
  search.reset();
}

// Small directories are prepared several at a time, up to a limit; each
// entered takes its own listing, one skipped over is forgotten, and each
// directory is listed once however many areas name it.
TEST(DirectorySearch, SeveralSmallDirectoriesArePreparedAhead) {
  std::vector<testing::TempDir> dirs(12);
  for (std::size_t i = 0; i < dirs.size(); ++i) dirs[i].file("F" + std::to_string(i) + ".ZIP", i + 1);
  DirectorySearchWork work;
  auto search = makeDiskDirectorySearch(&work);
  search->enterDirectory(dirs[0].str());
  std::vector<bool> room;
  for (std::size_t i = 1; i < dirs.size(); ++i) room.push_back(search->prepareDirectory(dirs[i].str()));
  // Eight at most: room after the first seven, none after the eighth (nor
  // for the directories named beyond it, which are not prepared).
  EXPECT_EQ(room, (std::vector<bool>{true, true, true, true, true, true, true, false, false, false, false}));
  EXPECT_TRUE(search->prepareDirectory(dirs[3].str()) == false) << "one already prepared is not prepared twice";
  EXPECT_EQ(search->listingOf(dirs[1].str()), std::nullopt) << "no FILES.BBS in it";
  search->enterDirectory(dirs[1].str());
  ASSERT_TRUE(search->find("f1.zip"));
  EXPECT_EQ(search->find("f1.zip")->size, 2u);
  EXPECT_FALSE(search->find("F2.ZIP"));
  // The third is skipped (an area without a listing): entering the fourth
  // forgets it, and it is listed anew when entered after all.
  search->enterDirectory(dirs[3].str());
  ASSERT_TRUE(search->find("F3.ZIP"));
  EXPECT_EQ(search->find("F3.ZIP")->size, 4u);
  for (std::size_t i = 4; i < dirs.size(); ++i) {
    search->enterDirectory(dirs[i].str());
    ASSERT_TRUE(search->find("F" + std::to_string(i) + ".ZIP")) << i;
    EXPECT_EQ(search->find("F" + std::to_string(i) + ".ZIP")->size, i + 1) << i;
  }
  search->enterDirectory(dirs[2].str());
  ASSERT_TRUE(search->find("F2.ZIP"));
  EXPECT_EQ(work.listings.load(), dirs.size() + 1) << "the skipped one twice, every other once";
}

// A large directory takes the whole room: the one after it waits until it
// is entered, so that no more than two large listings are held at once.
TEST(DirectorySearch, ALargeDirectoryIsPreparedAlone) {
  testing::TempDir large;
  testing::TempDir small;
  // Long names make the directory file large with fewer entries.
  for (int i = 0; i < 6000; ++i) large.file(std::string(180, 'L') + std::to_string(i), 0);
  struct stat info {};
  ASSERT_EQ(::stat(large.str().c_str(), &info), 0);
  if (info.st_size < (off_t{1} << 20)) GTEST_SKIP() << "this file system keeps directories small";
  auto search = makeDiskDirectorySearch();
  EXPECT_FALSE(search->prepareDirectory(large.str()));
  EXPECT_FALSE(search->prepareDirectory(small.str())) << "no room beside the large one";
  search->enterDirectory(large.str());
  EXPECT_TRUE(search->prepareDirectory(small.str()));
}

TEST(DirectorySearch, DirectoryThatCannotBeListedFindsNothing) {
  testing::TempDir dir;
  dir.file("FILE.TXT", 1);
  auto search = makeDiskDirectorySearch();
  for (const std::string& where : {dir.at("missing"), dir.at("FILE.TXT"), std::string()}) {
    SCOPED_TRACE(where);
    search->enterDirectory(where);
    EXPECT_FALSE(search->find("FILE.TXT"));
    EXPECT_FALSE(search->find("*"));
  }
}

TEST(DirectorySearch, DirectoryWithoutReadPermissionFindsNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory regardless of its mode";
  testing::TempDir dir;
  dir.file("FILE.TXT", 1);
  ASSERT_EQ(::chmod(dir.str().c_str(), 0), 0);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());
  EXPECT_FALSE(search->find("FILE.TXT"));
  EXPECT_FALSE(search->find("*"));
}

TEST(DirectorySearch, SizeOfFourGibibytesOrMoreClamps) {
  testing::TempDir dir;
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
    if (truncated != 0) GTEST_SKIP() << "the file system takes no sparse file of " << c.length << " bytes";
  }
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FoundFile> found = search->find(c.name);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, c.size);
  }
}

// The time find() must report: the birth time where the file system gives
// one, else the last write.
std::optional<std::time_t> expectedFileTime(const std::string& path, bool& fromBirth) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &info) != 0) return std::nullopt;
  fromBirth = (info.stx_mask & STATX_BTIME) != 0;
  return static_cast<std::time_t>(fromBirth ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec);
}

TEST(DirectorySearch, DateIsBirthTimeElseModificationTime) {
  testing::TimeZone zone("UTC");
  testing::TempDir dir;
  dir.file("OLD.TXT", 1);
  // 1995-06-15 10:20:30: far from the birth time of a file made just now.
  const timespec times[2] = {{803211630, 0}, {803211630, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.at("OLD.TXT").c_str(), times, 0), 0);
  dir.symlink("LINK.TXT", "OLD.TXT");

  bool fromBirth = false;
  std::optional<std::time_t> expected = expectedFileTime(dir.at("OLD.TXT"), fromBirth);
  ASSERT_TRUE(expected);
  std::uint16_t date = 0;
  std::uint16_t time = 0;
  dosDateTime(*expected, date, time);

  // The same search told the other source lists the directory again: the
  // dates of the first listing are not kept.
  auto search = makeDiskDirectorySearch();
  for (FileDateSource source : {FileDateSource::created, FileDateSource::modified, FileDateSource::created}) {
    search->reportDates(source);
    search->prepareDirectory(dir.str());
    search->enterDirectory(dir.str());
    const bool birth = fromBirth && source == FileDateSource::created;
    for (const char* name : {"OLD.TXT", "LINK.TXT", "o*"}) {
      SCOPED_TRACE(std::string(name) + (source == FileDateSource::created ? " created" : " modified"));
      std::optional<FoundFile> found = search->find(name);
      ASSERT_TRUE(found);
      if (birth) {
        EXPECT_EQ(found->dosDate, date);
        EXPECT_EQ(found->dosTime, time);
        EXPECT_NE(found->dosDate, 0x1ECF) << "the 1995 write time, not the birth time";
      } else {
        EXPECT_EQ(found->dosDate, 0x1ECF);  // 1995-06-15
        EXPECT_EQ(found->dosTime, 0x528F);  // 10:20:30
      }
    }
  }
}

// Whether find() has returned a file before, since its directory was
// entered: what tells the registration pass that a listing names a file
// twice.
TEST(DirectorySearch, FoundBeforeSinceTheDirectoryWasEntered) {
  testing::TempDir dir;
  dir.file("ONE.ZIP", 1);
  dir.file("TWO.ZIP", 2);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());
  struct Step {
    const char* name;
    bool before;
  };
  const Step steps[] = {
      {"ONE.ZIP", false}, {"TWO.ZIP", false}, {"ONE.ZIP", true},
      {"one.zip", true},  // another spelling of the same file
      {"T*.ZIP", true},   // a pattern that finds it
      {"MISSING.ZIP", true},  // nothing found: the answer of the last find stands
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    search->find(step.name);
    EXPECT_EQ(search->foundBefore(), step.before);
  }
  // Entered again (its listing kept, the directory unchanged): found anew.
  search->enterDirectory(dir.str());
  ASSERT_TRUE(search->find("ONE.ZIP"));
  EXPECT_FALSE(search->foundBefore());
  ASSERT_TRUE(search->find("ONE.ZIP"));
  EXPECT_TRUE(search->foundBefore());
}

// The spread of a directory's times covers its regular files with a birth
// time, whatever find() reports, and leaves the listing and its copies out.
TEST(DirectorySearch, TimeSpreadOfTheFiles) {
  testing::TempDir dir;
  struct File {
    const char* name;
    std::time_t written;
  };
  const File files[] = {
      {"A.ZIP", 803211630},   // 1995
      {"B.ZIP", 1009843200},  // 2002
      {"C.ZIP", 1262304000},  // 2010
      {"files.bbs", 1700000000},
      {"FILES.BAK", 100000000},
      {"FILES.BBS.bak", 100000000},
  };
  for (const File& f : files) {
    dir.file(f.name, 1);
    const timespec times[2] = {{f.written, 0}, {f.written, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.at(f.name).c_str(), times, 0), 0) << f.name;
  }
  dir.directory("SUB.ZIP");
  dir.symlink("LINK.ZIP", "A.ZIP");  // its target's times, once more

  struct statx info {};
  ASSERT_EQ(::statx(AT_FDCWD, dir.at("A.ZIP").c_str(), 0, STATX_BTIME, &info), 0);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());
  EXPECT_FALSE(search->timeSpread()) << "not kept unless asked for";
  search->leaveDirectory();
  search->keepTimeSpread();
  EXPECT_FALSE(search->timeSpread()) << "no directory entered";
  for (FileDateSource source : {FileDateSource::created, FileDateSource::modified}) {
    search->reportDates(source);
    search->enterDirectory(dir.str());
    std::optional<TimeSpread> spread = search->timeSpread();
    ASSERT_TRUE(spread);
    if ((info.stx_mask & STATX_BTIME) == 0) {
      EXPECT_EQ(spread->files, 0u) << "no birth times, no spread";
      continue;
    }
    EXPECT_EQ(spread->files, 4u);
    EXPECT_EQ(spread->firstWrite, 803211630);
    EXPECT_EQ(spread->lastWrite, 1262304000);
    EXPECT_LE(spread->firstBirth, spread->lastBirth);
    EXPECT_LE(spread->lastBirth - spread->firstBirth, 60) << "all made just now";
  }
  search->leaveDirectory();
  EXPECT_FALSE(search->timeSpread());
}

TEST(DirectorySearch, ManyEntries) {
  testing::TempDir dir;
  constexpr unsigned kCount = 100000;
  for (unsigned i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%06u.DAT", i);
    // An empty regular file in one call.
    ASSERT_EQ(::mknod(dir.at(name).c_str(), S_IFREG | 0644, 0), 0) << name;
  }
  dir.file("F099990.DAT", 7);
  dir.file("f099990.dat", 8);
  dir.file("F000000.DAT", 9);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());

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
  testing::TempDir dir;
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
      ASSERT_EQ(::truncate(dir.at(name).c_str(), i % 4093), 0) << name;
    }
  }
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());
  for (unsigned i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "e%05u.dat", i);
    std::optional<FoundFile> found = search->find(name);
    if (i % 1000 == 7 || i % 1000 == 500) {
      ASSERT_FALSE(found) << name;
    } else {
      ASSERT_TRUE(found) << name;
      ASSERT_EQ(found->size, i % 4093) << name;
    }
  }
}

// A directory last changed long ago, as download directories are.
void settle(const testing::TempDir& dir) {
  const struct timespec times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.str().c_str(), times, 0), 0);
}

// Areas that share one download directory, under whatever spelling of its
// path, have it listed once; a change to it is seen at its next entry.
TEST(DirectorySearch, SharedDirectoryIsListedOnce) {
  testing::TempDir dir;
  testing::TempDir other;
  dir.file("FILES.BBS", 3);
  dir.file("SHARED.ZIP", 5);
  other.symlink("link", dir.str());
  settle(dir);
  const std::string spellings[] = {dir.str(), dir.str() + "/", dir.str() + "/.", dir.str() + "//./", other.at("link")};
  DirectorySearchWork work;
  auto search = makeDiskDirectorySearch(&work);
  for (std::size_t area = 0; area < 200; ++area) {
    const std::string& path = spellings[area % std::size(spellings)];
    SCOPED_TRACE(path);
    std::optional<std::string> listing = search->listingOf(path);
    ASSERT_TRUE(listing);
    EXPECT_EQ(std::filesystem::path(*listing).filename(), "FILES.BBS");
    search->enterDirectory(path);
    search->prepareDirectory(spellings[(area + 1) % std::size(spellings)]);
    std::optional<FoundFile> found = search->find("shared.zip");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->size, 5u);
    EXPECT_TRUE(search->find("S*.ZIP"));
  }
  EXPECT_EQ(work.listings.load(), 1u);

  // A file added: the directory's time moves on, and it is listed again.
  dir.file("ADDED.ZIP", 7);
  settle(dir);  // even set back, its change time has moved
  search->enterDirectory(dir.str());
  std::optional<FoundFile> added = search->find("added.zip");
  ASSERT_TRUE(added);
  EXPECT_EQ(added->size, 7u);
  EXPECT_EQ(work.listings.load(), 2u);

  // Another directory in between is listed, and after leaving, the shared
  // one is read anew.
  search->enterDirectory(other.str());
  EXPECT_FALSE(search->find("SHARED.ZIP"));
  search->leaveDirectory();
  search->enterDirectory(dir.str());
  EXPECT_TRUE(search->find("SHARED.ZIP"));
  EXPECT_EQ(work.listings.load(), 4u);
}

// Many distinct patterns that find nothing cost their own letters, not the
// directory's size each: a pattern that begins with letters tries only the
// names that begin with them, and a pattern tried before is answered from
// memory. One that begins with a wildcard still tries every name.
TEST(DirectorySearch, PatternTriesOnlyTheNamesItsLettersAllow) {
  testing::TempDir dir;
  constexpr unsigned kFiles = 2000;
  for (unsigned i = 0; i < kFiles; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04u.ZIP", i);
    ASSERT_EQ(::mknod(dir.at(name).c_str(), S_IFREG | 0644, 0), 0) << name;
  }
  dir.file("G0001.TXT", 9);
  DirectorySearchWork work;
  auto search = makeDiskDirectorySearch(&work);
  search->enterDirectory(dir.str());

  for (unsigned i = 0; i < kFiles; ++i) {
    char pattern[24];
    std::snprintf(pattern, sizeof pattern, "F%04u?*.ARJ", i);
    ASSERT_FALSE(search->find(pattern)) << pattern;
  }
  EXPECT_LE(work.namesMatched.load(), kFiles) << "one name per pattern begins with its letters";

  std::uint64_t before = work.namesMatched.load();
  for (unsigned i = 0; i < kFiles; ++i) ASSERT_FALSE(search->find("f0001?*.arj"));
  EXPECT_EQ(work.namesMatched.load(), before) << "a pattern tried before, in any case, is remembered";

  std::optional<FoundFile> found = search->find("g*");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->size, 9u);
  found = search->find("F1?99.*");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "F1099.ZIP");
  EXPECT_LE(work.namesMatched.load(), before + 2 + 1000);

  before = work.namesMatched.load();
  EXPECT_FALSE(search->find("*.ARJ"));
  EXPECT_EQ(work.namesMatched.load(), before + kFiles + 1) << "a leading wildcard tries every name";
}

TEST(DirectorySearch, LeavingTheDirectoryFindsNothingMore) {
  testing::TempDir dir;
  dir.file("FILE.TXT", 1);
  auto search = makeDiskDirectorySearch();
  search->enterDirectory(dir.str());
  EXPECT_TRUE(search->find("FILE.TXT"));
  search->leaveDirectory();
  EXPECT_FALSE(search->find("FILE.TXT"));
  EXPECT_FALSE(search->find("*"));
  search->enterDirectory(dir.str());
  EXPECT_TRUE(search->find("FILE.TXT")) << "a directory can be entered again";
}

}  // namespace
}  // namespace tarvick
