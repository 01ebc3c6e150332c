/*
 * Runs SiteDirectory against real directories and looks at what is left on disk. A run starts with
 * create() on a target, takes its pages through write() and takes effect with commit(); a run
 * dropped before that must leave no trace. writeSite() does one complete run and checks its
 * counts, and the tests that look inside a run or expect a refusal call SiteDirectory themselves.
 * Results are read back as names, bytes, modes and inode numbers. Fresh temporary directories let
 * a test compare all the names beside the site.
 */
#include "listing/site_directory.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

namespace fs = std::filesystem;

// The name test handed to create(): a page ends in ".html" or is "style.css". Names such as
// notes.txt and upload.zip.part fail it, so the tests use them for files that cannot be pages of
// the site.
bool onlyPages(std::string_view name) { return name.ends_with(".html") || name == "style.css"; }

// Read in binary, so that the bytes are compared as stored. A file that cannot be opened gives an
// empty text, which fails a comparison with any expected content.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The inode number tells a file that was kept from a new one holding the same bytes. 0 stands for
// a path that cannot be examined.
ino_t inodeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The names in `dir`, sorted, as one text.
std::string namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is iterated in no fixed order, so the expected texts hold only after sorting. A
  // leading "." sorts before letters, which puts ".fsys-site" first.
  std::sort(names.begin(), names.end());
  std::string out;
  // A blank follows every name, the last one too: a lone "site" reads "site ", and an empty
  // directory gives an empty text.
  for (const auto& n : names) out += n + " ";
  return out;
}

// The ASSERT macros return from this helper only. A failed step is recorded as a failure, but the
// calling test goes on with its next line.
void writeSite(const std::string& target, const std::vector<std::pair<std::string, std::string>>& pages,
               std::size_t expectWritten, std::size_t expectKept) {
  std::string error;
  auto site = SiteDirectory::create(target, onlyPages, error);
  ASSERT_TRUE(site) << error;
  for (const auto& [name, bytes] : pages) ASSERT_TRUE(site->write(name, bytes, error)) << error;
  ASSERT_TRUE(site->commit(error)) << error;
  EXPECT_EQ(site->written(), expectWritten);
  EXPECT_EQ(site->kept(), expectKept);
}

TEST(SiteDirectory, ARerunRewritesOnlyWhatChanged) {
  tarvick::testing::TempDir dir;
  const fs::path site = dir.path() / "site";
  // With no old site to compare with, all three pages count as written and none as kept.
  writeSite(site.string(), {{"index.html", "one"}, {"a.html", "A"}, {"gone.html", "G"}}, 3, 0);
  EXPECT_EQ(namesIn(dir.path()), "site ");
  // Both numbers are taken between the runs, while the first run's files are still in place.
  const ino_t unchanged = inodeOf(site / "a.html");
  const ino_t changed = inodeOf(site / "index.html");
  ::chmod((site / "a.html").c_str(), 0640);

  // index.html has other bytes and b.html is new, which makes 2 written; a.html has the same
  // bytes, which makes 1 kept. gone.html is not written again, so it must vanish from the site.
  writeSite(site.string(), {{"index.html", "two"}, {"a.html", "A"}, {"b.html", "B"}}, 2, 1);
  EXPECT_EQ(namesIn(site), ".fsys-site a.html b.html index.html ");
  // The mark holds its fixed first line and then the pages in the order they were written, not
  // sorted.
  EXPECT_EQ(contentOf(site / ".fsys-site"), std::string(SiteDirectory::kMarkLine) + "\nindex.html\na.html\nb.html\n");
  EXPECT_EQ(inodeOf(site / "a.html"), unchanged) << "an unchanged page is the old file";
  EXPECT_NE(inodeOf(site / "index.html"), changed);
  EXPECT_EQ(contentOf(site / "index.html"), "two");
  struct stat st {};
  ASSERT_EQ(::stat((site / "a.html").c_str(), &st), 0);
  // The mode set by hand between the runs stays, because the kept page is still the same file.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing of the run is left beside the site: no new tree, no old one.
  EXPECT_EQ(namesIn(dir.path()), "site ");
}

TEST(SiteDirectory, PagesAndDirectoryAreReadableAsTheUmaskAllows) {
  tarvick::testing::TempDir dir;
  // A fixed umask makes the modes predictable: 0666 without 022 is 0644 for the page, and 0777
  // without 022 is 0755 for the directory. It applies to the whole process, so the old one is put
  // back right after the run.
  const mode_t old = ::umask(022);
  writeSite(dir.at("site"), {{"index.html", "x"}}, 1, 0);
  ::umask(old);
  struct stat page {}, site {};
  ASSERT_EQ(::stat(dir.at("site/index.html").c_str(), &page), 0);
  ASSERT_EQ(::stat(dir.at("site").c_str(), &site), 0);
  EXPECT_EQ(page.st_mode & 07777, 0644u);
  EXPECT_EQ(site.st_mode & 07777, 0755u) << "not the 0700 of a temporary directory";

  ::chmod(dir.at("site").c_str(), 0750);
  // The page's bytes change, so this run has something to write, and the mode given to the
  // directory by hand must still survive it.
  writeSite(dir.at("site"), {{"index.html", "y"}}, 1, 0);
  ASSERT_EQ(::stat(dir.at("site").c_str(), &site), 0);
  EXPECT_EQ(site.st_mode & 07777, 0750u) << "the directory keeps its mode";
}

TEST(SiteDirectory, ARunThatStopsLeavesTheOldSiteAsItWas) {
  tarvick::testing::TempDir dir;
  writeSite(dir.at("site"), {{"index.html", "old"}}, 1, 0);
  {
    std::string error;
    // This run is never committed: `site` goes out of scope at the end of the block, and the
    // checks after it see what its destruction leaves.
    auto site = SiteDirectory::create(dir.at("site"), onlyPages, error);
    ASSERT_TRUE(site) << error;
    ASSERT_TRUE(site->write("index.html", "new", error)) << error;
    ASSERT_TRUE(site->write("more.html", "more", error)) << error;
    // While the run is open, its pages lie in a hidden tree beside the target. The names are
    // sorted and "." comes before "s", so the tree's name must stand at position 0.
    EXPECT_EQ(namesIn(dir.path()).find(".site.fsys-"), 0u) << namesIn(dir.path());
  }
  EXPECT_EQ(namesIn(dir.path()), "site ");
  EXPECT_EQ(namesIn(dir.path() / "site"), ".fsys-site index.html ");
  EXPECT_EQ(contentOf(dir.path() / "site/index.html"), "old");
}

TEST(SiteDirectory, ALinkToADirectoryGetsTheSiteInThatDirectory) {
  tarvick::testing::TempDir dir;
  fs::create_directory(dir.path() / "real");
  dir.symlink("site", "real");
  writeSite(dir.at("site"), {{"index.html", "x"}}, 1, 0);
  // The link itself must stay: renaming a new tree over the name "site" would put a directory in
  // the link's place and leave "real" empty.
  EXPECT_TRUE(fs::is_symlink(dir.path() / "site"));
  EXPECT_EQ(contentOf(dir.path() / "real/index.html"), "x");
}

// Each case builds something at the target that create() must refuse. The test then checks part of
// the message and that the names beside the target are unchanged.
TEST(SiteDirectory, RefusesWhatIsNoSite) {
  struct Case {
    const char* label;
    std::function<void(const tarvick::testing::TempDir&)> make;
    const char* said;
  } cases[] = {
      {"OtherFiles", [](const auto& d) { d.write("site/index.html", "x"); d.write("site/robots.txt", "x"); },
       "holds index.html and is no site fsys wrote"},
      // A sysop's own pages, named as a site's pages are: only the mark
      // tells fsys's site from them.
      {"PagesOfTheirOwn",
       [](const auto& d) {
         // All three names pass onlyPages(). The message is expected to name area-7.html, the
         // first of them in byte order, although it is made last.
         d.write("site/index.html", "mine");
         d.write("site/style.css", "mine");
         d.write("site/area-7.html", "mine");
       },
       "holds area-7.html and is no site fsys wrote (it has no .fsys-site)"},
      {"AMarkOfAnotherKind", [](const auto& d) { d.write("site/index.html", "x"); d.write("site/.fsys-site", "x\n"); },
       "is no site fsys wrote"},
      {"ASubdirectory", [](const auto& d) { d.directory("site"); d.directory("site/index.html"); },
       "holds index.html and is no site"},
      {"AFile", [](const auto& d) { d.write("site", "a page"); }, "is not a directory"},
      {"NoParent", [](const auto&) {}, "cannot make the new site beside"},
  };
  for (const Case& c : cases) {
    tarvick::testing::TempDir dir;
    c.make(dir);
    // "NoParent" aims at a site inside a directory that does not exist, so there is no place
    // beside it for the new tree.
    const std::string target = std::string(c.label) == "NoParent" ? dir.at("missing/site") : dir.at("site");
    const std::string before = namesIn(dir.path());
    std::string error;
    EXPECT_FALSE(SiteDirectory::create(target, onlyPages, error)) << c.label;
    EXPECT_NE(error.find(c.said), std::string::npos) << c.label << ": " << error;
    // A refusal must not leave a half-made tree beside the target.
    EXPECT_EQ(namesIn(dir.path()), before) << c.label;
    if (std::string(c.label) == "PagesOfTheirOwn") {
      EXPECT_EQ(contentOf(dir.path() / "site/area-7.html"), "mine");
    }
  }
}

// Files put into the site by someone else while a site is written (an
// upload in progress, a hand-made page) outlive the old tree: carried into
// the new one, or, where the new one has a page of that name, left in the
// old one, and named either way.
TEST(SiteDirectory, FilesItDidNotWriteAreKeptAndNamed) {
  tarvick::testing::TempDir dir;
  writeSite(dir.at("site"), {{"index.html", "one"}, {"a.html", "A"}}, 2, 0);
  std::string error;
  // The run is opened before the foreign files appear, so they cannot be part of what create()
  // finds in the old site.
  auto site = SiteDirectory::create(dir.at("site"), onlyPages, error);
  ASSERT_TRUE(site) << error;
  ASSERT_TRUE(site->write("index.html", "two", error)) << error;
  dir.write("site/upload.zip.part", "half an upload");
  // b.html is a name that a page can have, and the run writes one too. That makes the clash;
  // upload.zip.part has no rival in the new tree.
  dir.write("site/b.html", "a hand-made page");
  ASSERT_TRUE(site->write("b.html", "B", error)) << error;
  ASSERT_TRUE(site->commit(error)) << error;

  EXPECT_EQ(site->carried(), std::vector<std::string>{"upload.zip.part"});
  EXPECT_EQ(contentOf(dir.path() / "site/upload.zip.part"), "half an upload");
  EXPECT_EQ(site->left(), std::vector<std::string>{"b.html"});
  // Must hold before the path is used: with an empty leftIn(), the next check would look for
  // b.html in the working directory.
  ASSERT_FALSE(site->leftIn().empty());
  EXPECT_EQ(contentOf(fs::path(site->leftIn()) / "b.html"), "a hand-made page");
  EXPECT_EQ(namesIn(site->leftIn()), "b.html ") << "the old pages themselves are gone";
  EXPECT_EQ(contentOf(dir.path() / "site/b.html"), "B");
  EXPECT_EQ(namesIn(dir.path() / "site"), ".fsys-site b.html index.html upload.zip.part ")
      << "a.html was the old site's page, and the new one has none";

  // The carried file is still no page of fsys's: the next run keeps it too.
  auto again = SiteDirectory::create(dir.at("site"), onlyPages, error);
  ASSERT_TRUE(again) << error;
  ASSERT_TRUE(again->write("index.html", "two", error)) << error;
  ASSERT_TRUE(again->commit(error)) << error;
  // Being carried does not put a file into the mark, so the second run finds it foreign again and
  // carries it once more.
  EXPECT_EQ(again->carried(), std::vector<std::string>{"upload.zip.part"});
  // The b.html now in the site is fsys's own page, so dropping it is no clash and nothing is left
  // behind.
  EXPECT_TRUE(again->left().empty());
}

// The mark is read, not trusted: a name that no page of a site can have,
// or one that leads out of the directory, is never removed for it.
TEST(SiteDirectory, AMarkNamesOnlyPagesItMayRemove) {
  tarvick::testing::TempDir dir;
  dir.write("outside.txt", "keep");
  dir.write("site/index.html", "old");
  dir.write("site/notes.txt", "keep too");
  // A mark with three kinds of name: a real page, a file that exists but fails onlyPages(), and a
  // path to a file beside the site. Only the first may be replaced or removed.
  dir.write("site/.fsys-site", std::string(SiteDirectory::kMarkLine) + "\nindex.html\nnotes.txt\n../outside.txt\n");
  writeSite(dir.at("site"), {{"index.html", "new"}}, 1, 0);
  EXPECT_EQ(contentOf(dir.path() / "outside.txt"), "keep");
  EXPECT_EQ(contentOf(dir.path() / "site/notes.txt"), "keep too");
  EXPECT_EQ(contentOf(dir.path() / "site/index.html"), "new");
}

TEST(SiteDirectory, ScratchFilesHaveNoName) {
  tarvick::testing::TempDir dir;
  std::string error;
  auto site = SiteDirectory::create(dir.at("site"), onlyPages, error);
  ASSERT_TRUE(site) << error;
  // The descriptor is open for writing and belongs to the caller, who closes it.
  const int fd = site->scratchFile(error);
  ASSERT_GE(fd, 0) << error;
  EXPECT_EQ(::write(fd, "abc", 3), 3);
  ::close(fd);
  // A commit without any page is allowed and still writes the mark. The scratch file's bytes must
  // not turn up as an entry.
  ASSERT_TRUE(site->commit(error)) << error;
  EXPECT_EQ(namesIn(dir.path() / "site"), ".fsys-site ") << "the mark alone";
}

}  // namespace
}  // namespace tarvick::fsys_tool
