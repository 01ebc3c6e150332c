// The listing as a static web site, for a board of any size: an index of
// the areas (files, bytes, newest date, totals, when it was made), each
// area's files on pages of at most a page size with previous/next and page
// numbers, the new files newest first on pages of their own, and one small
// stylesheet that every page shares. No script; every stored text is read
// in its area's code page, as fsys shows it elsewhere, and escaped.
//
// The writer is fed area by area, file by file, and holds one page at a
// time: the new files are put in order through two scratch files (their
// rows, and the place of each row by day), never in memory, so that a board
// of a million files costs no more memory than one of a thousand.
//
// The pages name nothing of the run but the index (the time it was made),
// so that a page whose files did not change comes out with the same bytes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fsys/records.h"
#include "listing/listing_area.h"
#include "listing/listing_feed.h"

namespace tarvick::fsys_tool {

class SiteDirectory;

struct SiteSettings {
  std::string title;
  std::size_t pageSize = 500;
  std::optional<std::string> linkBase;  // names link to the files when given
  std::optional<std::string> siteUrl;   // the feeds' links are absolute when given
  bool colours = true;                  // ANSI art in its colours
  std::int64_t newDays = 30;
  std::int64_t today = 0;  // the local date as a day number
  std::string made;        // when the site was made, as the index says it
};

// Whether a file name is one a site holds: index.html, new.html and their
// further pages, area pages, the areas' lists of SHA-256 sums, the
// stylesheet.
bool isSiteFileName(std::string_view name);

// The page of an area's files: area-N.html, then area-N-2.html, ...
std::string areaPageName(std::int64_t area, std::size_t page);
// The SHA-256 sums of an area's files, as sha256sum -c reads them:
// area-N.sha256sums.txt.
std::string areaSumsName(std::int64_t area);

class ListingSite {
 public:
  ListingSite(SiteDirectory& directory, SiteSettings settings);
  ~ListingSite();
  ListingSite(const ListingSite&) = delete;
  ListingSite& operator=(const ListingSite&) = delete;

  // The areas in number order, each with its files in stored order; the
  // area's counts are those of the files that follow. Each call returns
  // false when writing failed, and error() says why.
  // `withSums`: some file of the area has sums, so that the area gets its
  // list of them, linked from its pages.
  bool beginArea(const ListedArea& area, const std::optional<std::string>& downloadPath, bool withSums = false);
  bool addFile(const fsys::FileRecord& file, const std::optional<fsys::FileSums>& sums = std::nullopt);
  bool endArea();
  // The pages of the new files, the index and the stylesheet.
  bool finish(const ListingTotals& totals);

  const std::string& error() const { return error_; }

 private:
  struct AreaSummary {
    ListedArea listed;
    std::optional<std::int64_t> newestDay;
    std::optional<std::int64_t> newestDateWord;
  };
  // An append-only scratch file, written in blocks.
  struct Scratch {
    int fd = -1;
    std::string pending;
    std::uint64_t size = 0;
  };

  // A text of the run (the title), escaped.
  std::string text(std::string_view bytes) const;
  static std::string areaLabel(const ListedArea& area);
  std::string pageHead(const std::string& title, const std::string& areaFeed = {}) const;
  std::string feedLinks(const std::string& areaFeed) const;
  void noteFeedEntry(const fsys::FileRecord& file);
  bool writeFeed(const std::string& name, const std::string& title, const std::string& alternate,
                 NewestEntries& entries, const std::optional<std::int64_t>& newestDateWord);
  bool writeAreaFeed();
  std::optional<std::int64_t> newestOfBoard() const;
  std::string siteBar() const;
  bool writeAreaPage();
  bool noteNewFile(std::int64_t day, std::string_view row);
  bool append(Scratch& scratch, std::string_view bytes);
  bool flush(Scratch& scratch);
  bool writeNewPages();
  bool writeIndex(const ListingTotals& totals);
  bool writePage(const std::string& name, const std::string& bytes);

  SiteDirectory& directory_;
  SiteSettings settings_;
  std::string error_;
  std::vector<AreaSummary> areas_;
  // The area being written.
  std::optional<std::string> downloadPath_;
  bool withSums_ = false;
  std::string sums_;  // the area's lines of sha256sum, written with its last page
  std::unordered_set<std::string> sumsLines_;
  std::size_t pageCount_ = 0;
  std::size_t page_ = 0;  // 1-based, the page being filled
  std::size_t rowsOnPage_ = 0;
  std::string rows_;
  // The new files: their rows, and one key (day, row) each, in the order
  // they came; how many there are of each day.
  Scratch newRows_;
  Scratch newKeys_;
  std::map<std::int64_t, std::uint64_t> newPerDay_;
  std::uint64_t newFiles_ = 0;
  // The newest of the new files, for the board's feed and the area's.
  NewestEntries boardFeed_;
  NewestEntries areaFeed_;
  std::uint64_t feedOrder_ = 0;
};

}  // namespace tarvick::fsys_tool
