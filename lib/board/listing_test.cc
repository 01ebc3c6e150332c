/*
 * Checks how a board path becomes a local one and how FILES.BBS is found in a directory in any
 * spelling. The search runs on real directory entries, because the code under test asks the file
 * system for names and file types. The plain function and the directory search object must give
 * the same answer for each row.
 */
#include "board/listing.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarvick {
namespace {

// Characters are replaced one for one, so a doubled separator stays doubled and blanks are kept.
TEST(Listing, LocalPathTurnsBackslashesOnly) {
  EXPECT_EQ(localPath(""), "");
  EXPECT_EQ(localPath("files/demo"), "files/demo");
  EXPECT_EQ(localPath("FILES\\DEMO\\"), "FILES/DEMO/");
  EXPECT_EQ(localPath("\\BBS\\FILES"), "/BBS/FILES");
  EXPECT_EQ(localPath("D:\\FILES"), "D:/FILES");
  EXPECT_EQ(localPath("a\\\\b c"), "a//b c");
}

// Among several spellings the first regular file in byte order wins: "Files.Bbs" beats "files.bbs"
// because "i" follows "F" (0x46) in one and "f" (0x66) in the other. A directory with a matching
// name is passed over and the search goes on. The rows with two spellings need a file system that
// tells case apart.
TEST(Listing, FindListingInAnyCase) {
  enum Kind { kFile, kDirectory, kLinkToFile };
  struct Entry {
    const char* name;
    Kind kind;
  };
  struct Case {
    std::vector<Entry> entries;
    const char* expected;  // nullptr: no listing
  };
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
    // Each row gets a directory of its own, so that no spelling from an earlier row can be found.
    testing::TempDir dir;
    std::string trace;
    for (const Entry& entry : c.entries) {
      trace += std::string(entry.name) + " ";
      if (entry.kind == kFile) dir.file(entry.name, 1);
      if (entry.kind == kDirectory) dir.directory(entry.name);
      // A link counts as the file it points to, since stat() follows links.
      if (entry.kind == kLinkToFile) {
        dir.file("real.txt", 1);
        dir.symlink(entry.name, "real.txt");
      }
    }
    SCOPED_TRACE(trace);
    // The search finds it from a directory listed beforehand, and by
    // itself when another directory was.
    std::unique_ptr<DirectorySearch> prepared = makeDiskDirectorySearch();
    prepared->prepareDirectory(dir.str());
    std::unique_ptr<DirectorySearch> other = makeDiskDirectorySearch();
    other->prepareDirectory(dir.at("elsewhere"));
    for (const std::optional<std::string>& listing :
         {findListing(dir.str()), prepared->listingOf(dir.str()), other->listingOf(dir.str())}) {
      if (c.expected == nullptr) {
        EXPECT_FALSE(listing) << listing.value_or("");
      } else {
        ASSERT_TRUE(listing);
        EXPECT_EQ(*listing, dir.at(c.expected));
      }
    }
  }
}

TEST(Listing, FindListingPaths) {
  testing::TempDir dir;
  dir.file("files.bbs", 1);
  // A slash already at the end is not doubled in the result.
  EXPECT_EQ(findListing(dir.str() + "/"), dir.str() + "/files.bbs");
  EXPECT_FALSE(findListing(dir.at("missing")));
  // A regular file given as the directory yields no listing, just as a missing directory does.
  EXPECT_FALSE(findListing(dir.at("files.bbs")));
  EXPECT_FALSE(findListing(""));
}

}  // namespace
}  // namespace tarvick
