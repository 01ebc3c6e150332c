/*
 * Writes a static HTML site of file areas: paged area tables, pages of new files, an index, a
 * stylesheet, Atom feeds and lists of SHA-256 sums. For each area the caller runs beginArea,
 * addFile for every file and endArea, and after the last area finish. Area pages are written as
 * they fill up, while rows of new files wait in scratch files, because their order by day is known
 * only once all areas are through. areas_.back() is the area being written, and the summaries
 * gathered in areas_ later make the index. Methods that can fail return false, with the reason in
 * error_.
 */
#include "listing/listing_site.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <regex>

#include "command.h"
#include "file_io.h"
#include "listing/listing_feed.h"
#include "listing/listing_html.h"
#include "listing/listing_new_files.h"
#include "listing/site_directory.h"
#include "sums/content_sums.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// siteBar, writeIndex and finish spell out index.html and new.html, and isSiteFileName repeats all
// three names, so a change here has to be made there too.
constexpr const char* kStylesheetName = "style.css";
constexpr const char* kIndexStem = "index";
constexpr const char* kNewStem = "new";
// Areas are few beside files, and a visitor scans them on one page: the
// index is split only for a board of thousands of areas, well below 1 MB
// a page.
constexpr std::size_t kAreasPerIndexPage = 1000;

// The first page carries no number, so fixed links such as new.html lead to it; page 3 of the same
// stem is new-3.html.
std::string pageName(const std::string& stem, std::size_t page) {
  return stem + (page > 1 ? "-" + std::to_string(page) : "") + ".html";
}

// Rounds up: 250 items at 100 a page give (250 + 99) / 100 = 3 pages. No items still give one
// page, so that links to the first page have something to lead to. pageSize must not be 0.
std::size_t pagesFor(std::uint64_t items, std::size_t pageSize) {
  return items == 0 ? 1 : static_cast<std::size_t>((items + pageSize - 1) / pageSize);
}

// Previous and next, the first and the last page and the two on each side
// of this one: a few links on every page, however many pages there are.
std::string pageNav(const std::string& stem, std::size_t current, std::size_t count) {
  if (count <= 1) return {};
  std::string out = "<nav class=\"pages\" aria-label=\"Pages\">";
  if (current > 1)
    out += "<a rel=\"prev\" href=\"" + pageName(stem, current - 1) + "\">\u2039 Previous</a>";
  std::size_t shown = 0;
  for (std::size_t p = 1; p <= count; ++p) {
    // On page 10 of 20 this leaves 1, 8 to 12 and 20. The left side is tested as p + 2 < current
    // because current - 2 would wrap around on page 1, the numbers being unsigned.
    if (p != 1 && p != count && (p + 2 < current || p > current + 2)) continue;
    // shown is the last page number put out, 0 before the first. A jump of more than one gets an
    // ellipsis, as from 1 to 8.
    if (shown && p > shown + 1) out += "<span>\u2026</span>";
    const std::string number = std::to_string(p);
    out += p == current ? "<span aria-current=\"page\">" + number + "</span>"
                        : "<a href=\"" + pageName(stem, p) + "\">" + number + "</a>";
    shown = p;
  }
  if (current < count) out += "<a rel=\"next\" href=\"" + pageName(stem, current + 1) + "\">Next \u203a</a>";
  return out + "</nav>\n";
}

std::string pageOf(std::size_t page, std::size_t count) {
  return count > 1 ? " \u00b7 page " + std::to_string(page) + " of " + std::to_string(count) : "";
}

// The five columns must stay in the order in which addFile builds the cells of a new file's row.
constexpr const char* kNewColumns =
    "<colgroup><col class=\"c-name\"><col class=\"c-area\"><col class=\"c-size\"><col class=\"c-date\">"
    "<col></colgroup>\n<thead><tr><th>Name</th><th>Area</th><th class=\"n\">Size</th>"
    "<th class=\"d\">Date</th><th>Description</th></tr></thead>\n";
constexpr const char* kAreaColumns =
    "<colgroup><col><col class=\"c-count\"><col class=\"c-size\"><col class=\"c-date\"></colgroup>\n"
    "<thead><tr><th>Area</th><th class=\"n\">Files</th><th class=\"n\">Size</th>"
    "<th class=\"d\">Newest</th></tr></thead>\n";

// One new file's place in the order of the new-files pages: its day, and
// where its row is in the scratch file of rows.
struct NewKey {
  // Keys go to the scratch file as raw memory. That works because the same process reads them back
  // with the same layout.
  std::int64_t day;
  std::uint64_t offset;
  std::uint64_t length;
};
// A NewKey without its day: once the places are sorted, the position in the file says all that the
// day did.
struct RowPlace {
  std::uint64_t offset;
  std::uint64_t length;
};

}  // namespace

// Has to accept the names that pageName, areaPageName and areaSumsName produce. The optional
// second hyphen is for negative area numbers: area -5 has the page area--5.html, and its second
// page is area--5-2.html.
bool isSiteFileName(std::string_view name) {
  static const std::regex kPage(
      R"((index|new)(-[0-9]+)?\.html|area--?[0-9]+(-[0-9]+)?\.html|area--?[0-9]+\.sha256sums\.txt|style\.css|new\.xml|area--?[0-9]+\.xml)");
  return std::regex_match(name.begin(), name.end(), kPage);
}

std::string areaPageName(std::int64_t area, std::size_t page) {
  return pageName("area-" + std::to_string(area), page);
}

std::string areaSumsName(std::int64_t area) { return "area-" + std::to_string(area) + ".sha256sums.txt"; }

namespace {

// Where a visitor who keeps the download's path below --link-base finds
// the file: the segments that the link adds to the base, as bytes (a web
// server maps the link's %-escapes back to them), joined by "/".
std::string pathBelowLinkBase(std::string_view downloadPath, std::string_view name) {
  std::string path;
  // Both kinds of slash separate segments, and a drive letter, empty segments and "." are dropped:
  // C:\FILES\.\UP with A.ZIP becomes FILES/UP/A.ZIP.
  if (downloadPath.size() >= 2 && downloadPath[1] == ':') downloadPath.remove_prefix(2);
  while (!downloadPath.empty()) {
    const std::size_t end = downloadPath.find_first_of("\\/");
    const std::string_view segment = downloadPath.substr(0, end);
    if (!segment.empty() && segment != ".") path.append(segment).append("/");
    if (end == std::string_view::npos) break;
    downloadPath.remove_prefix(end + 1);
  }
  return path.append(name);
}

// A line of sha256sum: a name with a backslash or a line feed is written
// with them escaped and the line begun with a backslash, as sha256sum
// writes and reads it.
std::string sumsLine(const std::string& hex, const std::string& path) {
  if (path.find_first_of("\\\n") == std::string::npos) return hex + "  " + path + "\n";
  std::string escaped;
  for (char c : path) escaped += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  return "\\" + hex + "  " + escaped + "\n";
}

}  // namespace

ListingSite::ListingSite(SiteDirectory& directory, SiteSettings settings)
    : directory_(directory), settings_(std::move(settings)) {
  // A page size of 0 would divide by zero in pagesFor, so it is raised to one row a page.
  if (settings_.pageSize == 0) settings_.pageSize = 1;
}

ListingSite::~ListingSite() {
  // A negative fd marks a scratch file that was never opened, as in a run without new files.
  for (const Scratch* scratch : {&newRows_, &newKeys_})
    if (scratch->fd >= 0) ::close(scratch->fd);
}

std::string ListingSite::text(std::string_view bytes) const { return htmlText(bytes); }

std::string ListingSite::areaLabel(const ListedArea& area) {
  std::string label = std::to_string(area.number);
  if (!area.name.empty()) label += " \u00b7 " + htmlText(area.name, *area.codePage);
  return label;
}

// The title is inserted as it stands, so callers pass text that is already HTML. The empty data:
// icon keeps browsers from asking the server for a favicon.
std::string ListingSite::pageHead(const std::string& title, const std::string& areaFeed) const {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<meta name=\"generator\" content=\"fsys listing\">\n<title>" +
         title + "</title>\n<link rel=\"icon\" href=\"data:,\">\n<link rel=\"stylesheet\" href=\"" +
         kStylesheetName + "\">\n" + feedLinks(areaFeed) + "</head>\n<body>\n";
}

// Feed readers find the feeds through these: the board's on every page,
// an area's on its own pages too.
std::string ListingSite::feedLinks(const std::string& areaFeed) const {
  std::string links = std::string("<link rel=\"alternate\" type=\"application/atom+xml\" href=\"") +
                      kBoardFeedName + "\" title=\"New files\">\n";
  if (!areaFeed.empty())
    links += "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" + areaFeed +
             "\" title=\"New files of this area\">\n";
  return links;
}

void ListingSite::noteFeedEntry(const fsys::FileRecord& file) {
  const AreaSummary& area = areas_.back();
  // The number is used up even when neither feed wants the file, so order always follows the
  // sequence in which new files came.
  const std::uint64_t order = feedOrder_++;
  const std::int64_t when = feedTime(file);
  // Building an entry is left out when both feeds would drop it at once.
  if (!areaFeed_.wouldKeep(when, order) && !boardFeed_.wouldKeep(when, order)) return;
  FeedEntry entry =
      feedEntry(file, area.listed, downloadPath_, areaPageName(area.listed.number, page_), order);
  // The area's feed gets a copy and the board's feed the original; the other way round, the area
  // would receive a moved-from entry.
  areaFeed_.add(entry);
  boardFeed_.add(std::move(entry));
}

// A feed without entries is as old as the newest file it could have had,
// so that a run that changes nothing rewrites no feed.
bool ListingSite::writeFeed(const std::string& name, const std::string& title, const std::string& alternate,
                            NewestEntries& entries, const std::optional<std::int64_t>& newestDateWord) {
  const std::string newest = dateOf(newestDateWord);
  // A date of ten characters, such as 1995-03-07, becomes 1995-03-07T00:00:00Z; any other length
  // falls back to 1980-01-01. beginArea does not reset areaFeed_, so the next area relies on
  // take() here to remove this one's entries.
  const FeedHead head{title, terminalText(settings_.title), name, alternate,
                      (newest.size() == 10 ? newest : std::string("1980-01-01")) + "T00:00:00Z", settings_.siteUrl};
  return writePage(name, atomFeed(head, entries.take()));
}

// Days are compared, but the date word belonging to the newest day is returned. On equal days the
// earlier area wins, and without any dated file the result is empty.
std::optional<std::int64_t> ListingSite::newestOfBoard() const {
  std::optional<std::int64_t> day, word;
  for (const AreaSummary& area : areas_)
    if (area.newestDay && (!day || *area.newestDay > *day)) {
      day = area.newestDay;
      word = area.newestDateWord;
    }
  return word;
}

bool ListingSite::writeAreaFeed() {
  const ListedArea& area = areas_.back().listed;
  std::string title = "New files of area " + std::to_string(area.number);
  if (!area.name.empty()) title += " \u00b7 " + terminalText(area.name, *area.codePage);
  return writeFeed(areaFeedName(area.number), title + " \u00b7 " + terminalText(settings_.title),
                   areaPageName(area.number, 1), areaFeed_, areas_.back().newestDateWord);
}

std::string ListingSite::siteBar() const {
  return "<p class=\"site\"><a href=\"index.html\">" + text(settings_.title) +
         "</a> \u00b7 <a href=\"new.html\">New files</a></p>\n";
}

bool ListingSite::writePage(const std::string& name, const std::string& bytes) {
  return directory_.write(name, bytes, error_);
}

bool ListingSite::beginArea(const ListedArea& area, const std::optional<std::string>& downloadPath, bool withSums) {
  areas_.push_back({area, std::nullopt, std::nullopt});
  downloadPath_ = downloadPath;
  withSums_ = withSums;
  sums_.clear();
  sumsLines_.clear();
  // A negative file count is taken as 0; converted to unsigned as it is, it would announce an
  // enormous number of pages.
  pageCount_ = pagesFor(static_cast<std::uint64_t>(std::max<std::int64_t>(area.files, 0)), settings_.pageSize);
  page_ = 1;
  rowsOnPage_ = 0;
  rows_.clear();
  return true;
}

bool ListingSite::addFile(const fsys::FileRecord& file, const std::optional<fsys::FileSums>& sums) {
  // A full page is written only when another file arrives. With 100 rows a page, the 100th file
  // leaves page 1 open for endArea, and the 101st writes it and starts page 2, so no empty page
  // follows a full one.
  if (rowsOnPage_ == settings_.pageSize) {
    if (!writeAreaPage()) return false;
    ++page_;
    rowsOnPage_ = 0;
    rows_.clear();
  }
  AreaSummary& area = areas_.back();
  HtmlFileCells cells = htmlFileCells(file, *area.listed.codePage, settings_.linkBase, downloadPath_, settings_.colours);
  if (sums && withSums_) {
    // The first digits on the row, all of them where the pointer rests and
    // in the area's list.
    const std::string hex = hexOf(sums->sha256);
    cells.description += "<small class=\"sha\" title=\"SHA-256 " + hex + "\">SHA-256 " + hex.substr(0, 12) +
                         "\u2026</small>";
    // Once a path: the records an import doubled name one file.
    std::string line = sumsLine(hex, pathBelowLinkBase(downloadPath_.value_or(""), file.name.value_or("")));
    // The whole line is compared, so one path with two different sums keeps both lines.
    if (sumsLines_.insert(line).second) sums_ += line;
  }
  rows_ += htmlFileRow(cells);
  ++rowsOnPage_;

  // Without a date word, or with one that gives no day, the file is listed in its area but counts
  // neither for the newest date nor as a new file.
  const std::optional<std::int64_t> day =
      file.dateWord ? dayNumberOf(static_cast<std::uint16_t>(*file.dateWord)) : std::nullopt;
  if (day && (!area.newestDay || *day > *area.newestDay)) {
    area.newestDay = day;
    area.newestDateWord = file.dateWord;
  }
  if (day && isNewFile(file.dateWord, settings_.today, settings_.newDays)) {
    // The row is finished here, while page_ still tells which area page holds the file; its link
    // joins that page's name and the row's id. finish only copies the bytes.
    const std::string row = "<tr><td class=\"name\">" + cells.name +
                            "</td><td class=\"area\" data-label=\"Area\"><a href=\"" +
                            areaPageName(area.listed.number, page_) + "#" + cells.id + "\">" +
                            areaLabel(area.listed) + "</a></td>" + cells.size +
                            "<td class=\"d\" data-label=\"Date\">" + cells.date + "</td>" +
                            htmlDescriptionCell(cells) + "</tr>\n";
    if (!noteNewFile(*day, row)) return false;
    noteFeedEntry(file);
  }
  return true;
}

bool ListingSite::noteNewFile(std::int64_t day, std::string_view row) {
  // Both scratch files are opened at the first new file and then kept open until the destructor.
  for (Scratch* scratch : {&newRows_, &newKeys_})
    if (scratch->fd < 0 && (scratch->fd = directory_.scratchFile(error_)) < 0) return false;
  // The offset counts flushed and pending bytes together and must be taken before the row is
  // appended. If the first row has 300 bytes, the second starts at 300 whether or not the first
  // has reached the disk.
  const NewKey key{day, newRows_.size + newRows_.pending.size(), row.size()};
  std::string bytes(sizeof key, '\0');
  std::memcpy(bytes.data(), &key, sizeof key);
  // These two counts must match the keys written: writeNewPages works out the places from
  // newPerDay_ and reads exactly newFiles_ keys.
  ++newPerDay_[day];
  ++newFiles_;
  return append(newKeys_, bytes) && append(newRows_, row);
}

bool ListingSite::append(Scratch& scratch, std::string_view bytes) {
  scratch.pending += bytes;
  // Small rows and keys are gathered until 65536 bytes are pending, which saves a write for each
  // file.
  return scratch.pending.size() < (1u << 16) || flush(scratch);
}

bool ListingSite::flush(Scratch& scratch) {
  if (scratch.pending.empty()) return true;
  if (!writeAt(scratch.fd, scratch.pending.data(), scratch.pending.size(), scratch.size)) {
    error_ = std::string("cannot write a scratch file of the new files: ") + std::strerror(errno);
    return false;
  }
  // size moves on only after a successful write, so it is always the offset at which the pending
  // bytes belong.
  scratch.size += scratch.pending.size();
  scratch.pending.clear();
  return true;
}

bool ListingSite::writeAreaPage() {
  const AreaSummary& area = areas_.back();
  const std::string heading = "Area " + areaLabel(area.listed);
  const std::string stem = "area-" + std::to_string(area.listed.number);
  // An area may deliver more files than it announced. Taking the larger number avoids a heading
  // such as page 3 of 2.
  const std::size_t count = std::max(pageCount_, page_);
  std::string page = pageHead(heading + pageOf(page_, count) + " \u00b7 " + text(settings_.title),
                              areaFeedName(area.listed.number)) +
                     "<header>\n" + siteBar() + "<h1>" + heading + "</h1>\n";
  if (withSums_)
    page += "<p class=\"sums\"><a href=\"" + areaSumsName(area.listed.number) +
            "\">SHA-256 sums</a> of the files, for <code>sha256sum -c</code></p>\n";
  page += "<p class=\"sum\">";
  if (rowsOnPage_ == 0) {
    page += "No files.</p>\n</header>\n";
  } else {
    // With 100 rows a page, page 3 starts at 2 * 100 + 1 = 201, and 50 rows on it read as files
    // 201–250. A single row shows just its number.
    const std::size_t first = (page_ - 1) * settings_.pageSize + 1;
    page += (count > 1 ? "Page " + std::to_string(page_) + " of " + std::to_string(count) + ": " : std::string()) +
            (count > 1 ? "files " : "Files ") + std::to_string(first) +
            (rowsOnPage_ > 1 ? "\u2013" + std::to_string(first + rowsOnPage_ - 1) : std::string()) +
            "</p>\n</header>\n";
  }
  const std::string nav = pageNav(stem, page_, count);
  page += nav + "<main>\n";
  if (rowsOnPage_ > 0)
    page += "<table>\n" + std::string(htmlFileColumns()) + "<tbody>\n" + rows_ + "</tbody>\n</table>\n";
  page += "</main>\n" + nav + "</body>\n</html>\n";
  return writePage(pageName(stem, page_), page);
}

bool ListingSite::endArea() {
  if (areas_.empty()) return true;
  // The last page is still open here, and for an area without files this writes its only page, the
  // one that says so.
  if (!writeAreaPage() || !writeAreaFeed()) return false;
  // The list is written even when no file had sums, because every page of such an area links to
  // it.
  return !withSums_ || writePage(areaSumsName(areas_.back().listed.number), sums_);
}

// Sorts by counting: the files of each day are known in number, so each place can go straight to
// its final slot in a third scratch file. Memory holds one block of keys and later the rows of one
// page, however many new files there are.
bool ListingSite::writeNewPages() {
  const std::string title = "New files of the last " + countText(settings_.newDays, "day", "days");
  const std::size_t count = pagesFor(newFiles_, settings_.pageSize);
  // Where each day's files start in the order, newest day first; within a
  // day the files keep the order they came in (by area, then stored order).
  std::map<std::int64_t, std::uint64_t> next;
  std::uint64_t start = 0;
  for (auto it = newPerDay_.rbegin(); it != newPerDay_.rend(); ++it) {
    // With two files on day 9000 and three on day 8990, day 9000 starts at slot 0 and day 8990 at
    // slot 2.
    next[it->first] = start;
    start += it->second;
  }
  int order = -1;
  if (newFiles_ > 0) {
    // The tails of both files may still be pending in memory, and the reads below see only what
    // has been written.
    if (!flush(newRows_) || !flush(newKeys_)) return false;
    if ((order = directory_.scratchFile(error_)) < 0) return false;
    std::vector<NewKey> keys(4096);
    std::uint64_t done = 0;
    while (done < newFiles_) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(keys.size(), newFiles_ - done));
      if (!readAt(newKeys_.fd, keys.data(), n * sizeof(NewKey), done * sizeof(NewKey))) break;
      std::size_t k = 0;
      for (; k < n; ++k) {
        const RowPlace place{keys[k].offset, keys[k].length};
        // The increment moves the day on to its next slot, so files of one day stay in the order
        // of their keys.
        if (!writeAt(order, &place, sizeof place, next[keys[k].day]++ * sizeof(RowPlace))) break;
      }
      if (k < n) break;
      done += n;
    }
    // A failed read and a failed write both leave done short of newFiles_, so this one test
    // catches either.
    if (done != newFiles_) {
      // The message is made before close, which could change errno.
      error_ = std::string("cannot put the new files in order in a scratch file: ") + std::strerror(errno);
      ::close(order);
      return false;
    }
  }
  bool ok = true;
  // Failures end the loop through ok instead of returning, so that order is closed below. Without
  // new files count is 1, and new.html is still written for the links that lead to it.
  for (std::size_t p = 1; p <= count && ok; ++p) {
    std::string page = pageHead(title + pageOf(p, count) + " \u00b7 " + text(settings_.title)) + "<header>\n" +
                       siteBar() + "<h1>" + title + "</h1>\n<p class=\"sum\">";
    const std::uint64_t first = (p - 1) * settings_.pageSize;
    // The last page is cut short: of 250 files at 100 a page, page 3 takes slots 200 to 249.
    const std::uint64_t last = std::min<std::uint64_t>(newFiles_, first + settings_.pageSize);
    if (newFiles_ == 0) {
      page += "No files.";
    } else {
      page += countText(static_cast<std::int64_t>(newFiles_), "file", "files") + ", newest first" +
              (count > 1 ? "; page " + std::to_string(p) + " of " + std::to_string(count) : std::string());
    }
    const std::string nav = pageNav(kNewStem, p, count);
    page += "</p>\n</header>\n" + nav + "<main>\n";
    // False only when there are no new files; order is then -1 and must not be read.
    if (last > first) {
      page += std::string("<table>\n") + kNewColumns + "<tbody>\n";
      std::vector<RowPlace> places(static_cast<std::size_t>(last - first));
      ok = readAt(order, places.data(), places.size() * sizeof(RowPlace), first * sizeof(RowPlace));
      std::string row;
      for (const RowPlace& place : places) {
        if (!ok) break;
        row.resize(static_cast<std::size_t>(place.length));
        ok = readAt(newRows_.fd, row.data(), row.size(), place.offset);
        page += row;
      }
      page += "</tbody>\n</table>\n";
      if (!ok) error_ = std::string("cannot read a scratch file of the new files: ") + std::strerror(errno);
    }
    page += "</main>\n" + nav + "</body>\n</html>\n";
    // A page whose rows could not all be read is not written.
    ok = ok && writePage(pageName(kNewStem, p), page);
  }
  if (order >= 0) ::close(order);
  return ok;
}

bool ListingSite::writeIndex(const ListingTotals& totals) {
  const std::string title = text(settings_.title);
  const std::size_t count = pagesFor(areas_.size(), kAreasPerIndexPage);
  const std::string summary = htmlTotals(totals, settings_.made);
  // The totals are those of the whole board, and the same row ends the table on every index page.
  const std::string totalRow = "<tfoot><tr><th>Total</th><td class=\"n\" data-label=\"Files\">" +
                               std::to_string(totals.files) + "</td>" + htmlSizeCell(totals.bytes) +
                               "<td></td></tr></tfoot>\n";
  for (std::size_t p = 1; p <= count; ++p) {
    const std::string nav = pageNav(kIndexStem, p, count);
    std::string page = pageHead(title + pageOf(p, count)) + "<header>\n<h1>" + title + "</h1>\n<p class=\"sum\">" +
                       summary + "</p>\n<p><a href=\"new.html\">New files of the last " +
                       countText(settings_.newDays, "day", "days") + "</a>: " +
                       countText(static_cast<std::int64_t>(newFiles_), "file", "files") + "</p>\n</header>\n" +
                       nav + "<main>\n<table>\n" + kAreaColumns + "<tbody>\n";
    const std::size_t first = (p - 1) * kAreasPerIndexPage;
    // Page 2 takes areas 1000 to 1999 in the order in which they were begun; the first condition
    // ends the last page early.
    for (std::size_t k = first; k < areas_.size() && k < first + kAreasPerIndexPage; ++k) {
      const AreaSummary& area = areas_[k];
      page += "<tr><td><a href=\"" + areaPageName(area.listed.number, 1) + "\">" + areaLabel(area.listed) +
              "</a></td><td class=\"n\" data-label=\"Files\">" + std::to_string(area.listed.files) + "</td>" +
              htmlSizeCell(area.listed.bytes) + "<td class=\"d\" data-label=\"Newest\">" +
              dateOf(area.newestDateWord) + "</td></tr>\n";
    }
    page += "</tbody>\n" + totalRow + "</table>\n</main>\n" + nav + "</body>\n</html>\n";
    if (!writePage(pageName(kIndexStem, p), page)) return false;
  }
  return true;
}

// Has to come after the last endArea, since the index and the board's feed draw on what all areas
// left behind. The first step that fails stops the rest, and files already written stay.
bool ListingSite::finish(const ListingTotals& totals) {
  return writeNewPages() && writeIndex(totals) && writePage(kStylesheetName, std::string(listingStylesheet())) &&
         writeFeed(kBoardFeedName, "New files \u00b7 " + terminalText(settings_.title), "new.html", boardFeed_,
                   newestOfBoard());
}

}  // namespace tarvick::fsys_tool
