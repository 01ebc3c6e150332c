// The site's Atom feeds of new files: new.xml for the board, area-N.xml
// for each area. A feed holds the newest of the new files (by the same
// --new rule as new.html), at most kFeedEntries of them, newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fsys/records.h"
#include "listing/listing_area.h"

namespace tarvick::fsys_tool {

inline constexpr std::size_t kFeedEntries = 100;

// The feed of the board, and the feed of one area.
inline constexpr const char* kBoardFeedName = "new.xml";
std::string areaFeedName(std::int64_t area);

struct FeedEntry {
  // Newest first: the date, then the time of day; the order the files
  // came in settles the rest, the first coming first.
  std::int64_t when = 0;
  std::uint64_t order = 0;
  std::string title;    // as text, not yet escaped
  std::string link;     // the file's row, relative to the site
  std::string id;       // stays the same from run to run for the same file
  std::string updated;  // RFC 3339
  std::string content;  // the description as text
};

// One new file as an entry: its name and area, its row on `page`, its date
// and time (a DOS date carries no zone: written as UTC), its description
// in UTF-8 from the area's code page, control sequences left out. Its id
// comes from where the file is (the area's download path, else its name)
// and what it is (name, date, time), not from the record's id or the
// area's number, which a new import or a new area in the area file change.
std::int64_t feedTime(const fsys::FileRecord& file);
FeedEntry feedEntry(const fsys::FileRecord& file, const ListedArea& area,
                    const std::optional<std::string>& downloadPath, const std::string& page, std::uint64_t order);

// The newest entries seen, at most `limit`, held as they come.
class NewestEntries {
 public:
  explicit NewestEntries(std::size_t limit = kFeedEntries) : limit_(limit) {}
  void add(FeedEntry entry);
  // Whether an entry of this time and order would be kept: a board of a
  // million new files makes only the entries it keeps.
  bool wouldKeep(std::int64_t when, std::uint64_t order) const;
  // Newest first.
  std::vector<FeedEntry> take();
  void clear() { entries_.clear(); }

 private:
  std::size_t limit_;
  std::vector<FeedEntry> entries_;  // a heap whose top is the oldest kept
};

struct FeedHead {
  std::string title;       // as text
  std::string author;      // the board's title, as text
  std::string name;        // the feed's file name on the site
  std::string alternate;   // the page it stands for (new.html, area-N.html)
  std::string updated;     // RFC 3339: the feed's updated when it has no entry
  std::optional<std::string> siteUrl;  // links made absolute with it
};

// The feed, in UTF-8. The links are relative to the site unless a site URL
// is given; the ids are the same either way.
std::string atomFeed(const FeedHead& head, const std::vector<FeedEntry>& entries);

}  // namespace tarvick::fsys_tool
