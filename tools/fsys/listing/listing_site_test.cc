/*
 * Runs the listing command over boards built in a temporary directory and checks the site it
 * leaves on disk, by reading the written bytes back rather than by calling ListingSite. The
 * fixture lays down three areas with seven files, site() runs the tool into one output directory,
 * and Site loads that directory into memory, where its helpers follow page numbers, names and
 * links as a visitor would. A Site is a snapshot, so it has to be built after the run it is to
 * judge. Two tests stand apart from the fixture: one makes its own board of 100,000 files, the
 * other calls isSiteFileName directly.
 */
#include "listing/listing_site.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"
#include "listing/site_directory.h"

namespace tarvick::fsys_tool {
namespace {

namespace fs = std::filesystem;
using testing::daysAgo;
using testing::runTool;

// A file that cannot be opened reads as an empty string, so a missing page shows up as a failed
// search in the caller and not as an error here.
std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The values of an attribute (href, id) in a page, in order.
std::vector<std::string> valuesOf(const std::string& page, const std::string& attribute) {
  // The leading space makes the attribute's name match whole: looking for id does not stop at a
  // longer name that merely ends in id.
  const std::string key = " " + attribute + "=\"";
  std::vector<std::string> values;
  // The body moves `at` to the closing quote, so the next search starts behind the value just
  // taken and the loop always advances.
  for (std::size_t at = page.find(key); at != std::string::npos; at = page.find(key, at)) {
    at += key.size();
    // Without a closing quote, end is npos: the rest of the page is taken as the value and the
    // next search finds nothing, which ends the loop.
    const std::size_t end = page.find('"', at);
    values.push_back(page.substr(at, end - at));
    at = end;
  }
  return values;
}

// A site as written: its pages, and what a visitor follows on them.
struct Site {
  // Keyed by bare file name, which is also how the pages link to each other, so a link's target
  // can be looked up here directly.
  std::map<std::string, std::string> pages;  // name -> bytes
  // Kept out of pages, so that page counts and the comparison in markNamesThePages() do not take
  // the mark for a page. Empty when the directory has none.
  std::string mark;                          // the mark that says fsys wrote them

  explicit Site(const fs::path& dir) {
    // Only the directory itself is read, not what lies below it. A directory that does not exist
    // throws, which fails the test that asked for it.
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      (name == SiteDirectory::kMarkName ? mark : pages[name]) = contentOf(entry.path());
    }
  }
  // Whether the mark names every page and nothing else.
  bool markNamesThePages() const {
    std::istringstream lines(mark);
    std::string line;
    // The first line has to be the fixed heading; an empty mark fails here too. What follows is
    // one file name a line.
    if (!std::getline(lines, line) || line != SiteDirectory::kMarkLine) return false;
    // Sets on both sides make the order of the names irrelevant, and a name listed twice in the
    // mark counts once.
    std::set<std::string> named;
    while (std::getline(lines, line)) named.insert(line);
    std::set<std::string> written;
    for (const auto& [name, bytes] : pages) written.insert(name);
    return named == written;
  }
  // The first page carries no number: page 1 of area-1 is area-1.html, page 3 is area-1-3.html.
  // This spells the naming rule out again instead of calling areaPageName(), so the tests check
  // the names independently.
  static std::string pageName(const std::string& stem, std::size_t page) {
    return stem + (page > 1 ? "-" + std::to_string(page) : "") + ".html";
  }
  // The names of the files on the pages of `stem` (area-1.html,
  // area-1-2.html, ...), in page order.
  std::vector<std::string> namesOn(const std::string& stem) const {
    const std::string cell = "<td class=\"name\">";
    std::vector<std::string> names;
    // Stops at the first page number that is missing, so names on a page behind a gap are not
    // returned and the comparison with the expected list fails.
    for (std::size_t page = 1; pages.count(pageName(stem, page)); ++page) {
      const std::string& bytes = pages.at(pageName(stem, page));
      for (std::size_t at = bytes.find(cell); at != std::string::npos; at = bytes.find(cell, at)) {
        at += cell.size();
        // With a link base the name sits inside a link, so the text starts after the end of that
        // opening tag; without one it starts right after the cell's tag.
        if (bytes.compare(at, 3, "<a ") == 0) at = bytes.find('>', at) + 1;
        // The name ends at the next tag and is returned as the page has it, still escaped: a name
        // holding < comes back with &lt;.
        names.push_back(bytes.substr(at, bytes.find('<', at) - at));
      }
    }
    return names;
  }
  // Counts pages numbered without a gap from 1, and gives 0 when the first is not there.
  std::size_t pagesOf(const std::string& stem) const {
    std::size_t count = 0;
    while (pages.count(pageName(stem, count + 1))) ++count;
    return count;
  }
  // Every link of every page that is not to another site, with what is
  // wrong with it: a page or an anchor that is not there.
  std::vector<std::string> brokenLinks() const {
    // The anchors of all pages are gathered before any link is checked, because a link may lead to
    // a page that comes later in the map.
    std::map<std::string, std::set<std::string>> ids;
    for (const auto& [name, bytes] : pages) {
      const std::vector<std::string> found = valuesOf(bytes, "id");
      ids[name].insert(found.begin(), found.end());
    }
    std::vector<std::string> broken;
    for (const auto& [name, bytes] : pages)
      for (const std::string& href : valuesOf(bytes, "href")) {
        // Only these two kinds are passed over; any other link has to name a page of the site.
        if (href.starts_with("https://") || href == "data:,") continue;
        const std::size_t hash = href.find('#');
        // Without a # the position is npos and the whole link is the target. For area-1.html#f1
        // the target is area-1.html and the anchor f1.
        const std::string target = href.substr(0, hash);
        if (!pages.count(target))
          broken.push_back(name + " -> " + href);
        else if (hash != std::string::npos && !ids[target].count(href.substr(hash + 1)))
          broken.push_back(name + " -> " + href + " (no such anchor)");
      }
    return broken;
  }
};

// A small board whose file dates sit on the edges the tests need: 7 and 8 days around a limit of
// seven, and 40 days beyond the default of thirty.
class ListingSiteCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sizes add up to 1502157 bytes in area 1 and 13 in area 3, together the 1502170 that the
    // index test expects. Area 2 stays empty on purpose, and G2.ZIP has no description at all.
    // Changing a size, date or name here changes what several tests expect.
    testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\EMPTY", "FILES\\GAMES"},
                           {{"U1.ZIP", 1, 100, 1, daysAgo(3), 0, "One."},
                            {"U2.ZIP", 1, 2048, 2, daysAgo(0), 0, "Two."},
                            {"U3.ZIP", 1, 1500000, 3, daysAgo(40), 0, "Three."},
                            {"U4.ZIP", 1, 4, 4, daysAgo(7), 0, "Four."},
                            {"U5.ZIP", 1, 5, 5, daysAgo(8), 0, "Five."},
                            {"G1.ZIP", 3, 6, 6, daysAgo(1), 0, "Game one."},
                            {"G2.ZIP", 3, 7, 7, daysAgo(0), 0, nullptr}});
    dir.write("File_Areas",
              "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
              "AREABEGIN\nNAME Empty\nDLPATH FILES\\EMPTY\nAREAEND\n"
              "AREABEGIN\nNAME Games\nDLPATH FILES\\GAMES\nAREAEND\n");
  }
  // The common arguments go in front, so `more` holds just what a test adds. Repeated calls write
  // to the same directory, which is what the rerun tests build on.
  testing::Run site(std::vector<std::string> more) {
    more.insert(more.begin(), {"-d", dir.str(), "listing", "--format", "html", "--out", out()});
    return runTool(more);
  }
  std::string out() const { return dir.at("site"); }
  // The test framework makes a new fixture object for each test, so no board or site is carried
  // over from one test to the next.
  tarvick::testing::TempDir dir;
};

TEST_F(ListingSiteCommand, EveryFileIsOnExactlyOnePageAndEveryLinkResolves) {
  const std::vector<std::string> utilities = {"U1.ZIP", "U2.ZIP", "U3.ZIP", "U4.ZIP", "U5.ZIP"};
  // Sizes around the five files of area 1: one a page, an uneven split, one file left over, a page
  // exactly full, and far more room than needed.
  for (const std::size_t pageSize : {1u, 2u, 4u, 5u, 500u}) {
    // Each round writes over the site of the round before. Going from 1 to 2 a page, area-1-4.html
    // and area-1-5.html have to vanish, or the page count would be 5 instead of 3 and names would
    // come twice.
    auto run = site({"--page-size", std::to_string(pageSize)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    Site written(out());
    EXPECT_EQ(written.namesOn("area-1"), utilities) << pageSize;
    EXPECT_EQ(written.namesOn("area-3"), (std::vector<std::string>{"G1.ZIP", "G2.ZIP"})) << pageSize;
    // Division rounded up: at 4 a page (5 + 3) / 4 = 2, and at 5 a page (5 + 4) / 5 = 1, so a page
    // that is exactly full must not be followed by an empty one.
    EXPECT_EQ(written.pagesOf("area-1"), (5 + pageSize - 1) / pageSize) << pageSize;
    EXPECT_EQ(written.pagesOf("area-2"), 1u) << "an empty area has its page";
    EXPECT_NE(written.pages["area-2.html"].find("No files."), std::string::npos);
    EXPECT_EQ(written.brokenLinks(), std::vector<std::string>{}) << pageSize;
    EXPECT_TRUE(written.markNamesThePages()) << pageSize << ": " << written.mark;
    for (const auto& [name, bytes] : written.pages) {
      // The stylesheet and the feeds are part of the site but not HTML pages, so they carry none
      // of the head links checked below.
      if (name == "style.css" || name.ends_with(".xml")) continue;
      EXPECT_NE(bytes.find("<link rel=\"stylesheet\" href=\"style.css\">"), std::string::npos) << name;
      EXPECT_NE(bytes.find("<link rel=\"alternate\" type=\"application/atom+xml\" href=\"new.xml\""),
                std::string::npos)
          << name;
      EXPECT_EQ(bytes.find("<script"), std::string::npos) << name;
      EXPECT_EQ(bytes.find("<style"), std::string::npos) << name << ": the stylesheet is shared";
    }
  }
  // Past the first page an area has previous/next and the page numbers.
  auto run = site({"--page-size", "1"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // At one file a page the third page has neighbours on both sides, so it must show both the
  // previous and the next link.
  const std::string third = Site(out()).pages["area-1-3.html"];
  for (const char* part : {"<a rel=\"prev\" href=\"area-1-2.html\">", "<a rel=\"next\" href=\"area-1-4.html\">",
                           "<a href=\"area-1.html\">1</a>", "<span aria-current=\"page\">3</span>",
                           "<a href=\"area-1-5.html\">5</a>", "Page 3 of 5: files 3</p>"})
    EXPECT_NE(third.find(part), std::string::npos) << part << "\n" << third;
}

// A directory of someone's own pages is never taken for a site fsys
// wrote, however its files are named; a file someone puts into fsys's
// site is kept across a rerun, and the run says so with exit code 3.
TEST_F(ListingSiteCommand, NeverRemovesWhatItDidNotWrite) {
  // These names are ones isSiteFileName() accepts, but the directory has no mark. The refusal
  // therefore has to come from the missing mark, not from odd names.
  for (const char* name : {"site/index.html", "site/style.css", "site/area-7.html"}) dir.write(name, "my own page");
  auto refused = site({});
  EXPECT_EQ(refused.exitCode, kFailed);
  EXPECT_NE(refused.err.find("is no site fsys wrote"), std::string::npos) << refused.err;
  EXPECT_EQ(dir.names("site"), (std::vector<std::string>{"area-7.html", "index.html", "style.css"}));
  EXPECT_EQ(dir.read("site/area-7.html"), "my own page");

  // Clears the refused directory, so that the next run makes a site of its own with a mark, which
  // the rerun can then recognise.
  fs::remove_all(out());
  ASSERT_EQ(site({}).exitCode, 0);
  // Put there after the mark was written, so the mark does not name it, although it ends in .html
  // like the site's own pages.
  dir.write("site/notice.html", "a hand-made page");
  auto rerun = site({});
  EXPECT_EQ(rerun.exitCode, kNeedsAttention) << rerun.err;
  EXPECT_NE(rerun.err.find("/site/notice.html is no page fsys wrote; it was kept in the new site"),
            std::string::npos)
      << rerun.err;
  EXPECT_EQ(dir.read("site/notice.html"), "a hand-made page");
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"File_Areas", "filebase.db", "filebase.db-imported", "site"}))
      << "no old tree is left beside the site";
}

TEST_F(ListingSiteCommand, TheIndexSumsUpTheAreas) {
  auto run = site({"--title", "Sunrise <BBS>"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Ten is three area pages, new.html, index.html and style.css, plus four feeds: one for the
  // board and one for each area. The mark is not counted.
  EXPECT_EQ(run.out, out() + ": 10 pages, 10 written, 0 unchanged\n");
  const std::string index = Site(out()).pages["index.html"];
  // Six of the seven files are new within 30 days, since U3.ZIP is 40 days old. The size is
  // 1502170 / 1048576 = 1.43, shown as 1.4 MiB with the exact bytes in the title.
  for (const std::string& part : std::vector<std::string>{
           "<title>Sunrise &lt;BBS&gt;</title>", "<h1>Sunrise &lt;BBS&gt;</h1>",
        "7 files, <span title=\"1502170 bytes\">1.4 MiB</span> in 3 areas. Made ",
        "<a href=\"new.html\">New files of the last 30 days</a>: 6 files",
        "<tr><td><a href=\"area-1.html\">1 · Utilities</a></td><td class=\"n\" data-label=\"Files\">5</td>"
        "<td class=\"n\" data-label=\"Size\" title=\"1502157 bytes\">1.4 MiB</td>"
        "<td class=\"d\" data-label=\"Newest\">" + dateOf(daysAgo(0)) + "</td></tr>",
        "<tr><td><a href=\"area-2.html\">2 · Empty</a></td><td class=\"n\" data-label=\"Files\">0</td>"
        "<td class=\"n\" data-label=\"Size\" title=\"0 bytes\">0 B</td><td class=\"d\" data-label=\"Newest\"></td></tr>",
        "<tfoot><tr><th>Total</th><td class=\"n\" data-label=\"Files\">7</td>"})
    EXPECT_NE(index.find(part), std::string::npos) << part << "\n" << index;

  // Without --title the site is named after the board's directory.
  ASSERT_EQ(site({}).exitCode, 0);
  const std::string board = dir.path().filename().string();
  EXPECT_NE(Site(out()).pages["index.html"].find("<h1>" + board + "</h1>"), std::string::npos) << board;
}

TEST_F(ListingSiteCommand, NewFilesComeNewestFirstOnPagesOfTheirOwn) {
  auto run = site({"--new", "7", "--page-size", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Site written(out());
  // Today's first, by area and stored order within a day; a file exactly
  // seven days old is new, one a day older is not.
  EXPECT_EQ(written.namesOn("new"), (std::vector<std::string>{"U2.ZIP", "G2.ZIP", "G1.ZIP", "U1.ZIP", "U4.ZIP"}));
  // Five new files at two a page: U2 and G2, then G1 and U1, then U4 alone.
  EXPECT_EQ(written.pagesOf("new"), 3u);
  EXPECT_EQ(written.brokenLinks(), std::vector<std::string>{});
  // Each links to its row on the area page that holds it.
  EXPECT_NE(written.pages["new-2.html"].find("<a href=\"area-1.html#f1\">1 · Utilities</a>"), std::string::npos)
      << written.pages["new-2.html"];
  // U4.ZIP is the fourth file of its area, so at two a page its row is on the second area page,
  // and the link has to name that page and not the first.
  EXPECT_NE(written.pages["new-3.html"].find("<a href=\"area-1-2.html#f4\">1 · Utilities</a>"), std::string::npos)
      << written.pages["new-3.html"];
  // The area pages still hold every file.
  EXPECT_EQ(written.namesOn("area-1").size(), 5u);

  // A limit of 0 days still takes in today's files and leaves out G1.ZIP from yesterday.
  ASSERT_EQ(site({"--new", "0"}).exitCode, 0);
  EXPECT_EQ(Site(out()).namesOn("new"), (std::vector<std::string>{"U2.ZIP", "G2.ZIP"}));
}

TEST_F(ListingSiteCommand, ARerunRewritesOnlyThePagesThatChanged) {
  ASSERT_EQ(site({"--page-size", "2"}).exitCode, 0);
  // A page that is left alone keeps its inode, while one written anew as another file gets a
  // different one. Comparing inodes thus shows rewriting even where the bytes would be equal.
  auto inodes = [&] {
    std::map<std::string, ino_t> found;
    for (const auto& entry : fs::directory_iterator(out())) {
      struct stat st {};
      ::stat(entry.path().c_str(), &st);
      found[entry.path().filename().string()] = st.st_ino;
    }
    return found;
  };
  const auto before = inodes();
  // One file more in Games, dated long ago: its page and the index change.
  testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\EMPTY", "FILES\\GAMES"},
                         {{"G3.ZIP", 3, 8, 0, daysAgo(100), 0, "Three."}});
  auto run = site({"--page-size", "2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto after = inodes();
  std::set<std::string> changed, kept;
  // Kept means the same name with the same inode; a page that is new or was replaced counts as
  // changed. A page that disappeared would be in neither set.
  for (const auto& [name, inode] : after) (before.count(name) && before.at(name) == inode ? kept : changed).insert(name);
  // Games grows from two files to three, so at two a page area-3-2.html comes into being, and
  // area-3.html changes because it now has a page after it.
  EXPECT_EQ(changed, (std::set<std::string>{".fsys-site", "area-3.html", "area-3-2.html", "index.html"}))
      << "the mark is written anew with the pages";
  EXPECT_EQ(kept, (std::set<std::string>{"area-1.html", "area-1-2.html", "area-1-3.html", "area-2.html",
                                         "new.html", "new-2.html", "new-3.html", "style.css", "area-1.xml",
                                         "area-2.xml", "area-3.xml", "new.xml"}))
      << "a file too old to be new changes no feed";
  // Three written, not four: the mark is in the changed set above but is not counted as a page.
  EXPECT_EQ(run.out, out() + ": 15 pages, 3 written, 12 unchanged\n");
}

TEST_F(ListingSiteCommand, TextIsEscapedAndLinksEncoded) {
  testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\EMPTY", "FILES\\GAMES"},
                         {{"<I>&\"Q'.ZIP", 1, 1, 0, daysAgo(0), 0, "<script>alert('x')</script> \xC9\xCD\xBB"}});
  auto run = site({"--link-base", "https://bbs.example/get?x=1&y=2"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Site written(out());
  // Two encodings meet here. In the link, the file's name is percent-encoded (& becomes %26) and
  // the base keeps its own & and is only escaped for HTML; the visible name is HTML-escaped alone.
  // The backslash of the stored path becomes a slash.
  const std::string link =
      "<a href=\"https://bbs.example/get?x=1&amp;y=2/FILES/UTIL/%3CI%3E%26%22Q%27.ZIP\">&lt;I&gt;&amp;&quot;Q&#39;.ZIP</a>";
  // The last three bytes of the description, C9 CD BB, are box-drawing characters in CP437 and
  // have to come out as their Unicode counterparts.
  const std::string description = "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; \u2554\u2550\u2557";
  for (const char* page : {"area-1.html", "new.html"}) {
    EXPECT_NE(written.pages[page].find(link), std::string::npos) << page << "\n" << written.pages[page];
    EXPECT_NE(written.pages[page].find(description), std::string::npos) << page;
    EXPECT_EQ(written.pages[page].find("<script"), std::string::npos) << page;
  }
  EXPECT_NE(written.pages["area-1.html"].find("<a href=\"https://bbs.example/get?x=1&amp;y=2/FILES/UTIL/U1.ZIP\">"),
            std::string::npos);
}

TEST_F(ListingSiteCommand, EachAreasTextIsReadInItsCodePage) {
  // Games is a Russian area in CP866: its name and descriptions read as
  // Cyrillic on every page that shows them; Utilities stays CP437.
  dir.write("File_Areas",
            "AREABEGIN\nNAME Utilities\nDLPATH FILES\\UTIL\nAREAEND\n"
            "AREABEGIN\nNAME Empty\nDLPATH FILES\\EMPTY\nAREAEND\n"
            "CODEPAGE cp866\nAREABEGIN\nNAME \x88\xA3\xE0\xEB\nDLPATH FILES\\GAMES\nAREAEND\n");
  // The Games description is six CP866 bytes that read as a Russian greeting; in CP437 the same
  // bytes would give other characters, and the search below would fail.
  testing::writeFilebase(dir, {"FILES\\UTIL", "FILES\\EMPTY", "FILES\\GAMES"},
                         {{"G9.ZIP", 3, 1, 0, daysAgo(0), 0, "\x8F\xE0\xA8\xA2\xA5\xE2"},
                          {"U9.ZIP", 1, 1, 0, daysAgo(0), 0, "\xC9\xCD\xBB"}});
  auto run = site({});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  Site written(out());
  EXPECT_NE(written.pages["index.html"].find("3 \u00b7 \u0418\u0433\u0440\u044b</a>"), std::string::npos);
  // new.html shows files of both areas, so the code page has to be chosen row by row and not once
  // for the page.
  for (const char* page : {"area-3.html", "new.html"}) {
    EXPECT_NE(written.pages[page].find("\u041f\u0440\u0438\u0432\u0435\u0442"), std::string::npos) << page;
    EXPECT_NE(written.pages[page].find("\u0418\u0433\u0440\u044b"), std::string::npos) << page;
  }
  EXPECT_NE(written.pages["area-1.html"].find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_NE(written.pages["new.html"].find("\u2554\u2550\u2557"), std::string::npos);
}

TEST_F(ListingSiteCommand, OptionsThatGoWithASiteOnly) {
  struct Case {
    std::vector<std::string> args;
    // A part of the message expected on the error stream, enough to tell that the right option was
    // refused.
    const char* said;
  } cases[] = {
      {{"--format", "html", "--page-size", "10"}, "--page-size goes with a site"},
      {{"--format", "text", "--link-base", "https://x/"}, "--link-base goes with --format html"},
      {{"--format", "html", "--out", "PAGE.HTM", "--page-size", "3"}, "--page-size goes with a site"},
      {{"--format", "text", "--title", "T"}, "--title goes with --format html"},
      {{"--format", "html", "--out", "s", "--page-size", "0"}, "--page-size"},
      {{"--format", "html", "--site-url", "https://bbs.example/"}, "--site-url goes with a site"},
      {{"--format", "html", "--out", "PAGE.HTM", "--site-url", "https://bbs.example/"}, "--site-url goes with a site"},
      {{"--format", "html", "--out", "s", "--site-url", "bbs.example/site"}, "beginning with https:// or http://"},
      {{"--format", "text", "--plain"}, "--plain goes with --format html"},
  };
  // A single page goes to standard output or to a file named like PAGE.HTM, whose ending counts in
  // capitals too; any option about several pages or feeds is refused with it. The name s has no
  // such ending and stands for a site, so there the value itself is what is refused.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-d", dir.str(), "listing"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto run = runTool(args);
    EXPECT_EQ(run.exitCode, kBadUsage) << c.said;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
  // A name ending in .html is still the one page, with its title.
  auto page = runTool({"-d", dir.str(), "listing", "--format", "html", "--title", "Board", "--out",
                       dir.at("page.html")});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  EXPECT_NE(contentOf(dir.at("page.html")).find("<title>Board</title>"), std::string::npos);
  // The page went to the named file, so nothing may appear on standard output.
  EXPECT_EQ(page.out, "");
}

// The one page is the site's sibling: the same default title (the board's
// directory), the same rows with the same links, the same stylesheet.
TEST_F(ListingSiteCommand, ThePageSharesTheSitesTitleRowsAndStylesheet) {
  auto run = site({"--link-base", "https://bbs.example/dl"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Without --out the page is written to standard output, which is where the checks below look for
  // it.
  auto page = runTool({"-d", dir.str(), "listing", "--format", "html", "--link-base", "https://bbs.example/dl"});
  ASSERT_EQ(page.exitCode, 0) << page.err;
  Site written(out());
  const std::string board = dir.path().filename().string();
  EXPECT_NE(written.pages["index.html"].find("<title>" + board + "</title>"), std::string::npos);
  EXPECT_NE(page.out.find("<title>" + board + "</title>"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("<h1>" + board + "</h1>"), std::string::npos);
  // Every row of the site's area pages is on the page, byte for byte.
  std::size_t rows = 0;
  for (const auto& [name, bytes] : written.pages) {
    if (!name.starts_with("area-")) continue;
    // Only rows of files carry an id, so the heading row is not matched. Starting again at at + 1
    // keeps the same row from being found twice.
    for (std::size_t at = bytes.find("<tr id=\""); at != std::string::npos; at = bytes.find("<tr id=\"", at + 1)) {
      const std::string row = bytes.substr(at, bytes.find("</tr>", at) - at);
      EXPECT_NE(page.out.find(row), std::string::npos) << row;
      ++rows;
    }
  }
  // Five rows of Utilities and two of Games. Without this count the loop would pass just as well
  // if it had found no rows.
  EXPECT_EQ(rows, 7u);
  EXPECT_NE(page.out.find("<a href=\"https://bbs.example/dl/FILES/GAMES/G1.ZIP\">G1.ZIP</a>"), std::string::npos);
  // The single page carries the stylesheet inside itself, and it has to begin with the very bytes
  // of the site's style.css.
  EXPECT_NE(page.out.find("<style>" + written.pages["style.css"]), std::string::npos);
  // With --new the page holds only the new files, and says so.
  auto week = runTool({"-d", dir.str(), "listing", "--format", "html", "--new", "7", "--title", "Board"});
  ASSERT_EQ(week.exitCode, 0) << week.err;
  EXPECT_NE(week.out.find("<title>New files of the last 7 days \u00b7 Board</title>"), std::string::npos);
  EXPECT_NE(week.out.find("U4.ZIP"), std::string::npos);
  EXPECT_EQ(week.out.find("U5.ZIP"), std::string::npos);
}

// A board of 100,000 files in three areas, a quarter of them new: the
// pages its areas need at 500 a page, each file on one of them, every link
// resolving, and no page over 1 MB, with descriptions of three full lines.
TEST(ListingSiteAtScale, AHundredThousandFilesOnPagesOfAtMostOneMegabyte) {
  tarvick::testing::TempDir dir;
  // Chosen around the default page size of 500: 50000 fills 100 pages exactly, 30001 leaves one
  // file for a 61st page, and 19999 leaves the 40th page one short.
  const std::int32_t perArea[] = {50000, 30001, 19999};
  const std::string line(60, 'w');
  const std::string description = "Three lines " + line + "\n " + line + "\n " + line;
  std::vector<testing::FileSpec> files;
  for (std::int32_t area = 1; area <= 3; ++area)
    for (std::int32_t k = 0; k < perArea[area - 1]; ++k) {
      // Counts across the areas, so each file gets a name of its own, from F0000000.ZIP to
      // F0099999.ZIP.
      const auto n = static_cast<int>(files.size());
      char name[16];
      std::snprintf(name, sizeof name, "F%07d.ZIP", n);
      // Every fourth file is 0 to 29 days old and the others 40 to 339, well clear of the 30-day
      // limit: file 8 is 8 days old, file 9 is 49. That makes 25000 new files, or 50 pages.
      files.push_back({name, area, static_cast<std::uint32_t>(n * 37), n % 1000,
                       daysAgo(n % 4 == 0 ? n % 30 : 40 + n % 300), 0, description.c_str()});
    }
  testing::writeFilebase(dir, {"FILES\\A", "FILES\\B", "FILES\\C"}, files);
  auto run = runTool({"-d", dir.str(), "listing", "--format", "html", "--out", dir.at("site"), "--link-base",
                      "https://bbs.example/files"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  Site site(dir.at("site"));
  EXPECT_EQ(site.pagesOf("area-1"), 100u);
  EXPECT_EQ(site.pagesOf("area-2"), 61u);
  EXPECT_EQ(site.pagesOf("area-3"), 40u);
  EXPECT_EQ(site.pagesOf("new"), 50u);
  EXPECT_EQ(site.pages.size(), 100u + 61u + 40u + 50u + 2u + 4u) << "and the index, the stylesheet and the feeds";
  std::size_t largest = 0;
  for (const auto& [name, bytes] : site.pages) largest = std::max(largest, bytes.size());
  EXPECT_LE(largest, 1024u * 1024u);
  std::vector<std::string> shown;
  // The areas are read in number order, the order in which the files were made, so position k here
  // has to match files[k].
  for (const char* area : {"area-1", "area-2", "area-3"})
    for (std::string& name : site.namesOn(area)) shown.push_back(std::move(name));
  // Has to stop the test on a mismatch, because the loop below indexes shown by the length of
  // files.
  ASSERT_EQ(shown.size(), files.size());
  // Stops at the first wrong name instead of reporting up to 100,000 of them.
  for (std::size_t k = 0; k < files.size(); ++k) ASSERT_EQ(shown[k], files[k].name) << k;
  EXPECT_EQ(site.namesOn("new").size(), 25000u);
  EXPECT_EQ(site.brokenLinks(), std::vector<std::string>{});
}

TEST(SiteFileNames, AreThoseASiteHolds) {
  // Area numbers may be negative, hence the double hyphen in area--2.html. Further pages are
  // accepted for index, new and area pages alike.
  for (const char* name : {"index.html", "index-2.html", "new.html", "new-12.html", "area-1.html", "area-17-3.html",
                           "area--2.html", "style.css", "area-1.sha256sums.txt", "area--3.sha256sums.txt", "new.xml",
                           "area-3.xml", "area--1.xml"})
    EXPECT_TRUE(isSiteFileName(name)) << name;
  // Near misses: an ending too long or too short, a capital letter, a missing or non-numeric page
  // number. Lists of sums and feeds have no further pages, so area-1-2.xml is refused although
  // area-1-2.html would be accepted.
  for (const char* name : {"robots.txt", "index.htm", "area-.html", "area-1-.html", "new-x.html", ".htaccess",
                           "style.css.bak", "Index.html", "area-1-2.sha256sums.txt", "area-.sha256sums.txt",
                           "SHA256SUMS", "new-2.xml", "area-1-2.xml", "index.xml", "area.xml"})
    EXPECT_FALSE(isSiteFileName(name)) << name;
}

}  // namespace
}  // namespace tarvick::fsys_tool
