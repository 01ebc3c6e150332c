/*
 * Pins down two things: which entries the bounded heap keeps and in what order, and what the Atom
 * text carries for them. The heap tests use bare entries with only a time and an order. The id and
 * feed tests build theirs with feedEntry() from a file record, and the last one passes them on to
 * atomFeed() and searches the resulting string.
 */
#include "listing/listing_feed.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

// The title spells out both sort keys, so an expected list such as "9/1", "9/4" shows which entry
// stayed and where it came in.
FeedEntry at(std::int64_t when, std::uint64_t order) {
  FeedEntry e;
  e.when = when;
  e.order = order;
  e.title = std::to_string(when) + "/" + std::to_string(order);
  return e;
}

std::vector<std::string> titles(const std::vector<FeedEntry>& entries) {
  std::vector<std::string> out;
  for (const FeedEntry& e : entries) out.push_back(e.title);
  return out;
}

// Whatever order they come in, the feed keeps the newest, newest first,
// and of one time the first that came.
TEST(NewestEntries, KeepTheNewestFirstAndOfOneTimeTheFirstCome) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::int64_t, std::uint64_t>> added;
    std::size_t limit;
    // "Mixed" at limit 3: 2/0, 9/1 and 2/2 fill the heap with 2/2 on top; 7/3 pushes that out,
    // then 9/4 pushes out 2/0.
    std::vector<std::string> kept;
  } cases[] = {
      {"Rising", {{1, 0}, {2, 1}, {3, 2}, {4, 3}}, 3, {"4/3", "3/2", "2/1"}},
      {"Falling", {{4, 0}, {3, 1}, {2, 2}, {1, 3}}, 3, {"4/0", "3/1", "2/2"}},
      {"OneTime", {{5, 0}, {5, 1}, {5, 2}, {5, 3}}, 2, {"5/0", "5/1"}},
      {"Mixed", {{2, 0}, {9, 1}, {2, 2}, {7, 3}, {9, 4}}, 3, {"9/1", "9/4", "7/3"}},
      {"FewerThanTheLimit", {{1, 0}, {3, 1}}, 5, {"3/1", "1/0"}},
      {"NoRoom", {{1, 0}}, 0, {}},
  };
  for (const Case& c : cases) {
    NewestEntries newest(c.limit);
    for (const auto& [when, order] : c.added) newest.add(at(when, order));
    EXPECT_EQ(titles(newest.take()), c.kept) << c.label;
  }
}

// The site asks before it makes an entry: the answer must be what add()
// would do with it.
TEST(NewestEntries, SayWhichEntryTheyWouldKeep) {
  NewestEntries newest(2);
  EXPECT_TRUE(newest.wouldKeep(1, 0)) << "room left";
  newest.add(at(5, 0));
  newest.add(at(5, 1));
  EXPECT_FALSE(newest.wouldKeep(5, 2)) << "of one time the first come stay";
  EXPECT_FALSE(newest.wouldKeep(4, 3));
  EXPECT_TRUE(newest.wouldKeep(6, 4));
  // With no room the answer must come before the heap's top is looked at, as there is none.
  EXPECT_FALSE(NewestEntries(0).wouldKeep(9, 0));
}

// The id says where the file is and what it is: another import (another
// record id) or another place of its area in the area file (another area
// number) keeps it; another directory, name or time does not.
TEST(FeedEntry, TheIdFollowsTheFileNotItsRecord) {
  fsys::FileRecord file;
  file.id = 7;
  file.name = "DOOM.ZIP";
  file.dateWord = 63581;  // 2024-02-29
  file.timeWord = 0x6000;
  ListedArea area{3, "Games", 1, 1};
  const std::string id = feedEntry(file, area, "FILES\\GAMES", "area-3.html", 0).id;
  EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u) << id;
  // The prefix has 9 characters; the UUID has 32 hex digits and 4 hyphens.
  EXPECT_EQ(id.size(), 9u + 36u) << id;

  fsys::FileRecord reimported = file;
  reimported.id = 9000;
  ListedArea moved = area;
  moved.number = 4;
  // The page and the order differ here too: they shape the link and the sorting, not the id.
  EXPECT_EQ(feedEntry(reimported, moved, "FILES\\GAMES", "area-4-2.html", 5).id, id);

  fsys::FileRecord renamed = file;
  renamed.name = "DOOM2.ZIP";
  fsys::FileRecord later = file;
  later.timeWord = 0x6001;
  EXPECT_NE(feedEntry(renamed, area, "FILES\\GAMES", "area-3.html", 0).id, id);
  EXPECT_NE(feedEntry(later, area, "FILES\\GAMES", "area-3.html", 0).id, id);
  // The area's name is still "Games": a download path, when given, takes its place in the id.
  EXPECT_NE(feedEntry(file, area, "FILES\\OTHER", "area-3.html", 0).id, id);
}

TEST(AtomFeed, TextIsEscapedAndTwoRecordsOfOneFileGetTwoIds) {
  fsys::FileRecord file;
  file.id = 1;
  file.name = "<A>&B.ZIP";
  file.dateWord = 63581;  // 2024-02-29
  file.description = "</content><script>x</script> ]]> \x1B[1;31m\xDB\x1B[0m";
  ListedArea area{1, "Odd & Ends", 1, 1};
  FeedEntry one = feedEntry(file, area, "FILES\\ODD", "area-1.html", 0);
  FeedEntry two = feedEntry(file, area, "FILES\\ODD", "area-1.html", 1);
  // The two entries must clash here, or the differing ids below would not show that atomFeed()
  // separates them.
  ASSERT_EQ(one.id, two.id);
  const std::string feed = atomFeed({"New <files>", "Board & Co", "new.xml", "new.html", "2024-01-01T00:00:00Z",
                                     std::string("https://bbs.example/site/")},
                                    {one, two});
  for (const char* part :
       {"<title>New &lt;files&gt;</title>", "<author><name>Board &amp; Co</name></author>",
        "<title>&lt;A&gt;&amp;B.ZIP \u00b7 Area 1 \u00b7 Odd &amp; Ends</title>",
        "<content type=\"text\">&lt;/content&gt;&lt;script&gt;x&lt;/script&gt; ]]&gt; \u2588</content>",
        "<link rel=\"self\" href=\"https://bbs.example/site/new.xml\"/>",
        "href=\"https://bbs.example/site/area-1.html#f1\"", "<updated>2024-02-29T00:00:00Z</updated>"})
    EXPECT_NE(feed.find(part), std::string::npos) << part << "\n" << feed;
  // XML 1.0 does not allow this character, even escaped, so the colour codes must be gone and not
  // merely encoded.
  EXPECT_EQ(feed.find('\x1B'), std::string::npos);
  // The feed has an id of its own ahead of the entries, so the search starts at the first entry.
  const std::size_t first = feed.find("<id>urn:uuid:", feed.find("<entry>"));
  const std::size_t second = feed.find("<id>urn:uuid:", first + 1);
  ASSERT_NE(second, std::string::npos);
  // 50 characters cover the tag (4), the whole id (45) and the "<" after it.
  EXPECT_NE(feed.substr(first, 50), feed.substr(second, 50));
}

}  // namespace
}  // namespace tarvick::fsys_tool
