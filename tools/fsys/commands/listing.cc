// fsys listing [AREA]: the filebase written back out, as the FILES.BBS of
// each area (to stdout, a file, or in place of the listings in the download
// directories), as an all-files or new-files text, or as a web page.
#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "board/listing.h"
#include "board_config.h"
#include "command.h"
#include "commands/listing_refusals.h"
#include "file_replacer.h"
#include "listing/listing_descript_ion.h"
#include "listing/listing_diff.h"
#include "listing/listing_edit.h"
#include "listing/listing_files_bbs.h"
#include "listing/listing_html.h"
#include "listing/listing_line_ends.h"
#include "listing/listing_new_files.h"
#include "listing/listing_replace.h"
#include "listing/listing_site.h"
#include "listing/listing_text.h"
#include "listing/site_directory.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

struct ListingOptions {
  std::string format = "files-bbs";
  std::string area;
  bool areaGiven = false;
  std::optional<std::int64_t> newDays;
  std::string out;
  bool inPlace = false;
  bool dryRun = false;
  bool plain = false;
  bool despiteLayout = false;
  bool despiteChanges = false;
  std::size_t backups = 3;
  bool backupsGiven = false;
  std::size_t wrap = 0;
  bool header = false;
  bool crlf = false;
  std::string encoding;
  std::optional<std::string> title;
  std::optional<std::size_t> pageSize;
  std::optional<std::string> linkBase;
  std::optional<std::string> siteUrl;
};

// A web page goes to a name ending in .html or .htm; any other --out, and a
// directory that exists, is the directory of a site.
bool namesSite(const ListingOptions& options) {
  if (options.format != "html" || options.out.empty()) return false;
  std::error_code ignored;
  if (std::filesystem::is_directory(options.out, ignored)) return true;
  std::string name = options.out;
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !name.ends_with(".html") && !name.ends_with(".htm");
}

// The values of --encoding: utf8, and each code page of one byte a
// character.
std::vector<std::string> textEncodings() {
  std::vector<std::string> names{"utf8"};
  for (const std::string& name : CodePage::names())
    if (!CodePage::named(name)->isUtf8()) names.push_back(name);
  return names;
}

// Where one area's files come from and, for --in-place, go to.
struct Area {
  ListedArea listed;
  std::optional<std::string> downloadPath;  // the board's spelling
};

std::string localTimeText(std::time_t now, const char* format) {
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

class ListingRun {
 public:
  ListingRun(Invocation& invocation, const ListingOptions& options)
      : invocation_(invocation), options_(options) {}

  int run() {
    checkUsage();
    if (options_.format == "descript-ion")
      return runDescriptIonListing(invocation_, {options_.inPlace, options_.out,
                                                 options_.areaGiven ? std::optional(options_.area) : std::nullopt,
                                                 options_.dryRun, options_.backups});
    reader_ = openFilebase(invocation_);
    if (!reader_) return kFailed;
    if (int code = loadConfiguration(); code != kDone) return code;
    if (!gatherAreas()) return kFailed;
    if (options_.inPlace) return writeInPlace();
    if (namesSite(options_)) return writeSite();
    if (options_.out.empty()) {
      if (!writeDocument(invocation_.out)) return kFailed;
    } else {
      std::ofstream file(options_.out, std::ios::binary | std::ios::trunc);
      if (!file)
        return fail(invocation_, options_.out + ": cannot write the listing: " + std::strerror(errno));
      if (!writeDocument(file)) return kFailed;
      file.close();
      if (!file)
        return fail(invocation_, options_.out + ": cannot write the listing: " + std::strerror(errno));
    }
    return problems_ ? kNeedsAttention : kDone;
  }

 private:
  bool readError() {
    readFailed(invocation_, *reader_);
    return false;
  }

  // Thrown from the command's callback, a usage error is reported as
  // every other one is: the message, the usage line, exit code 2.
  [[noreturn]] static void usage(const std::string& message) {
    throw CLI::ValidationError(message);
  }

  void checkUsage() const {
    const bool filesBbs = options_.format == "files-bbs";
    const bool descriptIon = options_.format == "descript-ion";
    if (options_.inPlace && !filesBbs && !descriptIon)
      usage("--in-place replaces FILES.BBS listings: it goes with --format files-bbs or descript-ion");
    if (descriptIon && options_.newDays) usage("--format descript-ion describes every file of an area; --new does not go with it");
    if (options_.inPlace && !options_.out.empty())
      usage("--in-place writes into the download directories; --out names one file");
    if (options_.inPlace && options_.newDays)
      usage("--in-place writes each area's whole listing; --new goes with --out or "
                   "standard output");
    if (options_.dryRun && !options_.inPlace)
      usage("--dry-run shows what --in-place would change: it goes with --in-place");
    if ((options_.despiteLayout || options_.despiteChanges) && !(options_.inPlace && filesBbs))
      usage(std::string(options_.despiteLayout ? "--despite-layout" : "--despite-changes") +
            " writes a FILES.BBS that --in-place would leave as it is: it goes with --in-place");
    if (options_.backupsGiven && !options_.inPlace)
      usage("--backups says how many old listings --in-place keeps: it goes with --in-place");
    if (!filesBbs && options_.wrap) usage("--wrap goes with --format files-bbs");
    if (!filesBbs && options_.header) usage("--header goes with --format files-bbs");
    if (!filesBbs && options_.crlf) usage("--crlf goes with --format files-bbs");
    if (!namesSite(options_) && options_.pageSize)
      usage("--page-size goes with a site: --format html --out DIRECTORY");
    if (options_.format != "html" && options_.linkBase) usage("--link-base goes with --format html");
    if (!namesSite(options_) && options_.siteUrl)
      usage("--site-url goes with a site: --format html --out DIRECTORY");
    if (options_.siteUrl && options_.siteUrl->rfind("https://", 0) != 0 && options_.siteUrl->rfind("http://", 0) != 0)
      usage("--site-url takes the site's address, beginning with https:// or http://");
    if (options_.format != "html" && options_.title) usage("--title goes with --format html");
    if (options_.format != "html" && options_.plain) usage("--plain goes with --format html");
    if (options_.format != "text" && !options_.encoding.empty())
      usage("--encoding goes with --format text (files-bbs keeps the stored bytes, "
                   "html is UTF-8)");
  }

  // The files-bbs columns of an area (0: the board's), refused with what to
  // set when they cannot hold a listing that reads back.
  int checkLayout(std::int64_t area) {
    const std::string file = config_.parameterFileOf(area);
    std::string why;
    std::optional<FilesBbsLayout> layout = filesBbsLayout(config_.settingsOf(area), why);
    if (!layout) return fail(invocation_, file + ": " + why);
    const std::size_t minimum = minimumWrapColumn(*layout);
    if (options_.wrap && options_.wrap < minimum) {
      usage("--wrap " + std::to_string(options_.wrap) + " leaves no room after the " +
            (minimum == layout->descriptionStart + 9
                 ? "description column " + std::to_string(layout->descriptionStart)
                 : "continuation lines' text column " + std::to_string(minimum - 9)) +
            (area ? " of " + terminalText(file) : std::string()) + "; give at least " + std::to_string(minimum));
    }
    // Continuation lines that the import would drop lose descriptions:
    // refused, with what to set, rather than written.
    if (std::string refusal = wrapRefusal(*layout, options_.wrap, terminalText(file)); !refusal.empty())
      usage(refusal);
    if (area == 0)
      layout_ = *layout;
    else
      areaLayouts_[area] = *layout;
    return kDone;
  }

  const FilesBbsLayout& layoutOf(std::int64_t area) const {
    auto own = areaLayouts_.find(area);
    return own == areaLayouts_.end() ? layout_ : own->second;
  }

  int loadConfiguration() {
    if (!config_.loadAreas(invocation_)) return fail(invocation_, config_.problem());
    if (!config_.hasAreas()) {
      // Without the area file an in-place listing still finds its
      // directory through the path the import recorded.
      invocation_.out.flush();
      invocation_.err << "fsys: " << config_.problem() << '\n';
    }
    reportUnknownCodePages(invocation_, config_);
    if (options_.format == "files-bbs") {
      if (!config_.loadParameters(invocation_))
        return fail(invocation_,
                    config_.problem() + " (files-bbs writes the listing columns it gives)");
      // The board's columns, and those of each area with a parameter file
      // of its own: each area's files are written in the columns its
      // listing is read in.
      if (int checked = checkLayout(0); checked != kDone) return checked;
      for (std::size_t i = 0; i < config_.areas().size(); ++i)
        if (config_.hasOwnParameters(static_cast<std::int64_t>(i) + 1))
          if (int checked = checkLayout(static_cast<std::int64_t>(i) + 1); checked != kDone) return checked;
    }
    return kDone;
  }

  // Whether only the new files are listed. A site holds every file; its
  // --new is the days of its new-files pages.
  bool onlyNew() const { return options_.newDays && !namesSite(options_); }

  bool keeps(const fsys::FileRecord& f) const {
    return !onlyNew() || isNewFile(f.dateWord, today_, *options_.newDays);
  }

  // The areas the filebase knows (a recorded path, or files that carry the
  // number), in number order, with the files and bytes the listing keeps.
  bool gatherAreas() {
    std::optional<std::int64_t> only;
    if (options_.areaGiven) {
      only = areaArgument(invocation_, config_, options_.area);
      if (!only) return false;
      bool exists = false;
      if (!reader_->areaExists(*only, exists)) return readError();
      if (!exists) {
        noAreaInFilebase(invocation_, config_, *only);
        return false;
      }
    }
    std::map<std::int64_t, Area> areas;
    if (!reader_->forEachArea([&](const fsys::AreaRow& row) {
          if (!row.area || (only && *row.area != *only)) return true;
          Area& area = areas[*row.area];
          area.listed.number = *row.area;
          area.listed.name = config_.nameOf(*row.area).value_or("");
          area.listed.codePage = &config_.codePageOf(*row.area);
          if (row.path) area.downloadPath = row.path;
          return true;
        }))
      return readError();
    // The area file says where tarvick reads the listing; the path the
    // import recorded stands in without it.
    for (auto& [number, area] : areas)
      if (config_.hasAreas() && number >= 1 &&
          static_cast<std::uint64_t>(number) <= config_.areas().size())
        area.downloadPath = config_.areas()[static_cast<std::size_t>(number - 1)].downloadPath;
    today_ = localDayNumber(now_);
    if (!onlyNew()) {
      if (!reader_->forEachArea([&](const fsys::AreaRow& row) {
            auto it = row.area ? areas.find(*row.area) : areas.end();
            if (it == areas.end()) return true;
            it->second.listed.files += row.files;
            it->second.listed.bytes += row.bytes;
            return true;
          }))
        return readError();
    } else if (!reader_->forEachFile(
                   only,
                   [&](const fsys::FileRecord& f) {
                     if (!f.area || !keeps(f)) return true;
                     auto it = areas.find(*f.area);
                     if (it == areas.end()) return true;
                     ++it->second.listed.files;
                     it->second.listed.bytes += f.size.value_or(0);
                     return true;
                   },
                   fsys::FilebaseReader::Descriptions::kSkip)) {
      return readError();
    }
    for (auto& [number, area] : areas) {
      // A new-files list shows only the areas that have new files.
      if (onlyNew() && area.listed.files == 0) continue;
      areas_.push_back(std::move(area));
      totals_.add(areas_.back().listed);
    }
    return true;
  }

  // The kept files of an area, one by one in stored order, never gathered:
  // an area of 200,000 files costs no more memory than one of ten. `file`
  // returns false to stop (the output can take no more); false only when
  // the filebase could not be read, said on stderr.
  bool eachFileOf(const Area& area, const std::function<bool(const fsys::FileRecord&)>& file,
                  fsys::FilebaseReader::Descriptions descriptions =
                      fsys::FilebaseReader::Descriptions::kRead) {
    if (reader_->forEachFile(
            area.listed.number,
            [&](const fsys::FileRecord& f) { return !keeps(f) || file(f); }, descriptions))
      return true;
    readFailed(invocation_, *reader_);
    return false;
  }

  void report(const Area& area, const std::string& problem) {
    ++problems_;
    invocation_.out.flush();
    invocation_.err << "fsys: area " << config_.label(area.listed.number) << ": "
                    << terminalText(problem) << '\n';
  }

  bool filesBbsListing(const Area& area, bool withHeader, std::string& listing) {
    if (withHeader)
      listing += filesBbsHeader(area.listed.number, area.listed.name, area.listed.files,
                                area.listed.bytes);
    return eachFileOf(area, [&](const fsys::FileRecord& f) {
      listing += filesBbsEntryOf(area, f);
      return true;
    });
  }

  std::string filesBbsEntryOf(const Area& area, const fsys::FileRecord& f) {
    FilesBbsEntry entry = filesBbsEntry(f, layoutOf(area.listed.number), options_.wrap);
    for (const std::string& problem : entry.problems) report(area, problem);
    return std::move(entry.lines);
  }

  // The stored bytes of a FILES.BBS go to a terminal as fsys shows them,
  // never raw: line by line, so that one CP437 description does not turn
  // the UTF-8 names of every other file into CP437 glyphs.
  void writeFilesBbs(std::ostream& out, const std::string& lines, const CodePage& page) const {
    if (invocation_.outIsTerminal && options_.out.empty()) {
      for (std::size_t start = 0; start < lines.size();) {
        std::size_t end = lines.find('\n', start);
        end = end == std::string::npos ? lines.size() : end + 1;
        out << terminalText(std::string_view(lines).substr(start, end - start), page, true);
        start = end;
      }
    } else {
      out << (options_.crlf ? withCrLf(lines) : lines);
    }
  }

  // The text listing's first line.
  std::string textTitle() const {
    if (!options_.newDays) return "All files";
    return "New files of the last " + countText(*options_.newDays, "day", "days");
  }

  // The one code page of a text list. A terminal reads UTF-8; a file is
  // for the board's callers, whose DOS terminals show one code page: the
  // one the listed areas share, so that their bytes go out as stored, or
  // CP437, the DOS code page and that of an area that names none, where
  // they differ.
  const CodePage& textEncoding() const {
    static const CodePage& utf8 = *CodePage::named("utf-8");
    if (options_.encoding == "utf8") return utf8;
    if (!options_.encoding.empty()) return *CodePage::named(options_.encoding);
    if (invocation_.outIsTerminal && options_.out.empty()) return utf8;
    const CodePage* shared = areas_.empty() ? &CodePage::standard() : areas_.front().listed.codePage;
    for (const Area& area : areas_)
      if (area.listed.codePage != shared) return CodePage::standard();
    return *shared;
  }

  // What a list's code page lacks of an area is "?" there; said once for
  // the area, with the encodings that keep it.
  void reportLacking(const Area& area, const CodePage& encoding, std::size_t lacking) const {
    if (lacking == 0) return;
    const CodePage& own = *area.listed.codePage;
    invocation_.out.flush();
    invocation_.err << "fsys: area " << config_.label(area.listed.number) << ": "
                    << countText(static_cast<std::int64_t>(lacking), "character", "characters") << " that "
                    << encoding.name() << " lacks " << (lacking == 1 ? "is" : "are") << " written as ?; --encoding "
                    << (own.isUtf8() || &own == &encoding ? "" : own.name() + " or ") << "utf8 keeps "
                    << (lacking == 1 ? "it" : "them") << '\n';
  }

  // The document goes out file by file as the files are read: nothing is
  // held but the file being written (and, for the text's aligned columns,
  // the widths of its area, measured in a first pass without descriptions).
  bool writeDocument(std::ostream& out) {
    const std::string made = localTimeText(now_, "%Y-%m-%d %H:%M");
    if (options_.format == "files-bbs") {
      // Several listings one after the other are told apart by their headers.
      const bool withHeader = options_.header || areas_.size() > 1;
      for (const Area& area : areas_) {
        if (withHeader)
          writeFilesBbs(out, filesBbsHeader(area.listed.number, area.listed.name,
                                            area.listed.files, area.listed.bytes),
                        *area.listed.codePage);
        if (!eachFileOf(area, [&](const fsys::FileRecord& f) {
              writeFilesBbs(out, filesBbsEntryOf(area, f), *area.listed.codePage);
              return out.good();
            }))
          return false;
        // A write that failed is the caller's to report.
        if (!out) return true;
      }
    } else if (options_.format == "text") {
      const CodePage& encoding = textEncoding();
      out << textListingTitle(textTitle() + ", made " + made, encoding);
      for (const Area& area : areas_) {
        TextColumns columns;
        if (!eachFileOf(
                area,
                [&](const fsys::FileRecord& f) {
                  measureTextEntry(columns, f, encoding, *area.listed.codePage);
                  return true;
                },
                fsys::FilebaseReader::Descriptions::kSkip))
          return false;
        std::size_t lacking = 0;
        out << textListingAreaHeader(area.listed, encoding, &lacking);
        if (!eachFileOf(area, [&](const fsys::FileRecord& f) {
              out << textListingEntry(columns, f, encoding, *area.listed.codePage, &lacking);
              return out.good();
            }))
          return false;
        out << '\n';
        reportLacking(area, encoding, lacking);
        if (!out) return true;
      }
      out << textListingTotals(totals_);
    } else {
      const HtmlPageSettings page{htmlTitle(), made, options_.newDays};
      std::vector<ListedArea> listed;
      for (const Area& area : areas_) listed.push_back(area.listed);
      out << htmlListingBegin(page, listed, totals_);
      for (const Area& area : areas_) {
        out << htmlListingAreaBegin(area.listed);
        if (!eachFileOf(area, [&](const fsys::FileRecord& f) {
              out << htmlFileRow(htmlFileCells(f, *area.listed.codePage, options_.linkBase, area.downloadPath, !options_.plain));
              return out.good();
            }))
          return false;
        out << htmlListingAreaEnd(area.listed);
        if (!out) return true;
      }
      out << htmlListingEnd(page, totals_);
    }
    return true;
  }

  // The page's and the site's title: the board's name unless one is given.
  std::string htmlTitle() const { return options_.title ? *options_.title : boardTitle(config_.areaFilePath()); }

  int writeSite() {
    SiteSettings settings;
    settings.title = htmlTitle();
    settings.pageSize = options_.pageSize.value_or(500);
    settings.linkBase = options_.linkBase;
    settings.siteUrl = options_.siteUrl;
    settings.colours = !options_.plain;
    settings.newDays = options_.newDays.value_or(30);
    settings.today = today_;
    settings.made = localTimeText(now_, "%Y-%m-%d %H:%M");
    std::string error;
    std::unique_ptr<SiteDirectory> directory = SiteDirectory::create(options_.out, isSiteFileName, error);
    if (!directory) return fail(invocation_, terminalText(error));
    ListingSite site(*directory, settings);
    for (const Area& area : areas_) {
      // An area with files summed gets the list of their sums.
      std::int64_t files = 0, summed = 0;
      if (reader_->keepsSums() && !reader_->countSummed(area.listed.number, files, summed))
        return readFailed(invocation_, *reader_);
      if (!site.beginArea(area.listed, area.downloadPath, summed > 0))
        return fail(invocation_, terminalText(site.error()));
      bool written = true;
      if (!reader_->forEachFileAndSums(area.listed.number,
                                       [&](const fsys::FileRecord& f, const std::optional<fsys::FileSums>& sums) {
                                         if (!keeps(f)) return true;
                                         written = site.addFile(f, sums);
                                         return written;
                                       }))
        return readFailed(invocation_, *reader_);
      if (!written || !site.endArea()) return fail(invocation_, terminalText(site.error()));
    }
    if (!site.finish(totals_) || !directory->commit(error))
      return fail(invocation_, terminalText(site.error().empty() ? error : site.error()));
    invocation_.out << terminalText(directory->path()) << ": "
                    << countText(static_cast<std::int64_t>(directory->written() + directory->kept()), "page",
                                 "pages")
                    << ", " << directory->written() << " written, " << directory->kept() << " unchanged\n";
    // Files fsys did not write are never removed with the old site; the
    // sysop learns where they are, and the exit code says to look.
    for (const std::string& name : directory->carried())
      invocation_.err << "fsys: " << terminalText(directory->path() + "/" + name)
                      << " is no page fsys wrote; it was kept in the new site\n";
    for (const std::string& name : directory->left())
      invocation_.err << "fsys: " << terminalText(name)
                      << " is no page fsys wrote, and the new site has a page of that name; it was kept in "
                      << terminalText(directory->leftIn()) << "\n";
    return directory->carried().empty() && directory->left().empty() ? kDone : kNeedsAttention;
  }


  // The directories --in-place writes, each once, with the areas whose
  // download path leads there (areas may share one), in the order of
  // their first area.
  struct Directory {
    std::string local;
    std::vector<const Area*> areas;
  };

  std::vector<Directory> directories() {
    std::vector<Directory> found;
    std::map<std::pair<dev_t, ino_t>, std::size_t> byIdentity;
    for (const Area& area : areas_) {
      if (!area.downloadPath || area.downloadPath->empty()) {
        report(area, "no download path, so no listing to replace");
        continue;
      }
      std::string local = BoardConfig::localDirectory(*area.downloadPath, invocation_.directory);
      struct stat info {};
      if (::stat(local.c_str(), &info) == 0) {
        auto [it, added] = byIdentity.try_emplace({info.st_dev, info.st_ino}, found.size());
        if (!added) {
          found[it->second].areas.push_back(&area);
          continue;
        }
      }
      found.push_back({std::move(local), {&area}});
    }
    return found;
  }

  std::string labelOf(const Directory& directory) const {
    std::string label = directory.areas.size() == 1 ? "area " : "areas ";
    for (std::size_t k = 0; k < directory.areas.size(); ++k)
      label += (k ? ", " : "") + config_.label(directory.areas[k]->listed.number);
    return label;
  }

  // The records of a directory's areas, for the editor.
  class DirectoryRecords : public ListingRecords {
   public:
    DirectoryRecords(fsys::FilebaseReader& reader, const Directory& directory) : reader_(reader) {
      for (const Area* area : directory.areas) areas_.push_back(area->listed.number);
    }
    bool named(std::string_view name, std::vector<fsys::FileRecord>& records) override {
      records.clear();
      std::optional<std::int64_t> only;
      if (areas_.size() == 1) only = areas_.front();
      std::size_t best = areas_.size();
      return reader_.forEachFileNamed(name, only, [&](const fsys::FileRecord& f) {
        auto at = static_cast<std::size_t>(
            std::find(areas_.begin(), areas_.end(), f.area.value_or(0)) - areas_.begin());
        if (at > best || at == areas_.size()) return true;
        if (at < best) {
          best = at;
          records.clear();
        }
        records.push_back(f);
        return true;
      });
    }
    bool forEach(const std::function<bool(const fsys::FileRecord&)>& row) override {
      for (std::int64_t area : areas_)
        if (!reader_.forEachFile(area, row)) return false;
      return true;
    }

   private:
    fsys::FilebaseReader& reader_;
    std::vector<std::int64_t> areas_;
  };

  // Why a listing that is there is left as it is, or nothing: columns
  // that do not fit it, or a change the filebase has not taken in, which
  // matters only where the edit would change the listing.
  std::string refusalOf(const Directory& directory, const std::string& path, DirectoryRecords& records,
                        const ListingEditOptions& edit) {
    if (!options_.despiteLayout) {
      const std::string& downloadPath = *directory.areas.front()->downloadPath;
      const std::int64_t first = directory.areas.front()->listed.number;
      std::string refusal = layoutRefusal(config_.settingsOf(first), directory.local, path, downloadPath,
                                          config_.parameterFileOf(first), options_.dryRun, [&](std::string_view name) {
                                            std::vector<fsys::FileRecord> found;
                                            return records.named(name, found) && !found.empty();
                                          });
      if (!refusal.empty()) return refusal;
    }
    if (options_.despiteChanges) return {};
    std::string refusal = changeRefusal(path, *reader_, options_.dryRun);
    if (refusal.empty()) return {};
    NoEditOutput none;
    ListingEditResult result;
    std::string error;
    // A listing the editor cannot read is reported by the edit itself.
    return editListing(path, records, edit, none, result, error) && result.changed() ? refusal : std::string();
  }

  // Why the areas of one directory cannot share its listing: their
  // parameter files give it different columns. Empty when they agree.
  std::string columnsClash(const Directory& directory) const {
    const std::int64_t first = directory.areas.front()->listed.number;
    const FilesBbsLayout& a = layoutOf(first);
    for (const Area* area : directory.areas) {
      const FilesBbsLayout& b = layoutOf(area->listed.number);
      if (a.nameStart == b.nameStart && a.nameLength == b.nameLength && a.counterStart == b.counterStart &&
          a.counterLength == b.counterLength && a.descriptionStart == b.descriptionStart &&
          a.continuationStart == b.continuationStart)
        continue;
      return "the listing is left as it is: areas " + config_.label(first) + " and " +
             config_.label(area->listed.number) + " share it but read it in different columns (" +
             config_.parameterFileOf(first) + ", " + config_.parameterFileOf(area->listed.number) +
             "); give them one parameter file";
    }
    return {};
  }

  int writeInPlace() {
    FileReplacer replacer(options_.backups);
    bool failed = false;
    for (const Directory& directory : directories()) {
      std::int64_t files = 0;
      for (const Area* area : directory.areas) files += area->listed.files;
      // A directory that has no listing and the filebase no files of gets
      // none: nothing is created where nothing was.
      const std::optional<std::string> old = findListing(directory.local);
      if (files == 0 && !old) continue;
      const std::string path = old ? *old : listingPathIn(directory.local);

      // One listing is read in one set of columns: areas that share it
      // but read it in columns of their own cannot all be written right.
      const std::int64_t first = directory.areas.front()->listed.number;
      if (std::string clash = columnsClash(directory); !clash.empty()) {
        ++problems_;
        invocation_.out.flush();
        invocation_.err << "fsys: " << labelOf(directory) << ": " << terminalText(clash) << '\n';
        continue;
      }
      ListingEditOptions edit;
      edit.settings = config_.settingsOf(first);
      edit.layout = layoutOf(first);
      edit.wrap = options_.wrap;
      edit.crlf = options_.crlf;
      if (options_.header)
        edit.header = [&](std::int64_t number) {
          for (const Area* area : directory.areas)
            if (area->listed.number == number)
              return filesBbsHeader(number, area->listed.name, area->listed.files, area->listed.bytes);
          return std::string();
        };
      DirectoryRecords records(*reader_, directory);
      if (old) {
        if (std::string refusal = refusalOf(directory, *old, records, edit); !refusal.empty()) {
          ++problems_;
          invocation_.out.flush();
          invocation_.err << "fsys: " << labelOf(directory) << ": " << terminalText(refusal) << '\n';
          continue;
        }
      }
      ListingEditResult result;
      std::string error;
      std::optional<std::string> backup;
      bool done;
      if (options_.dryRun) {
        // The areas of one directory share its listing, and so its code page.
        ListingDiffOutput diff(invocation_.out, path, invocation_.outIsTerminal,
                               *directory.areas.front()->listed.codePage);
        done = editListing(path, records, edit, diff, result, error);
        diff.finish();
      } else {
        done = editListingInPlace(replacer, path, records, edit, result, backup, error);
      }
      for (const auto& [number, problem] : result.problems) {
        ++problems_;
        invocation_.out.flush();
        invocation_.err << "fsys: area " << config_.label(number) << ": " << terminalText(problem) << '\n';
      }
      if (!done) {
        invocation_.out.flush();
        invocation_.err << "fsys: " << labelOf(directory) << ": " << terminalText(error) << '\n';
        failed = true;
        continue;
      }
      if (options_.dryRun) continue;
      invocation_.out << labelOf(directory) << ": " << terminalText(path) << ", "
                      << countText(result.entries + result.added, "file", "files");
      if (!result.existed)
        invocation_.out << ", written new";
      else if (!result.changed())
        invocation_.out << ", as the filebase has them: not written";
      else
        invocation_.out << ": " << result.updated << " updated, " << result.added << " added";
      if (backup) invocation_.out << " (the old one is " << terminalText(*backup) << ")";
      invocation_.out << '\n';
    }
    if (failed) {
      invocation_.exitCode = kFailed;
      return kFailed;
    }
    return problems_ ? kNeedsAttention : kDone;
  }

  Invocation& invocation_;
  const ListingOptions& options_;
  std::unique_ptr<fsys::FilebaseReader> reader_;
  BoardConfig config_;
  FilesBbsLayout layout_;  // the board's
  std::map<std::int64_t, FilesBbsLayout> areaLayouts_;  // of the areas with a PARAMS line
  std::vector<Area> areas_;
  ListingTotals totals_;
  std::time_t now_ = std::time(nullptr);
  std::int64_t today_ = 0;
  int problems_ = 0;
};

}  // namespace

void addListingCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "listing",
      "Write the filebase back out: FILES.BBS per area (files-bbs), the all-files or "
      "new-files text (text), or a web page or site (html)");
  command->footer("Exit codes: 0 written; 1 no filebase, an unknown area, no parameter file for files-bbs, or a file that could not be written; 2 bad usage; 3 written, but some file could not be carried as it is stored, or a listing was left as it is (its columns do not fit tarvick.prm, or it changed after the last import began). See fsys(1).");
  auto options = std::make_shared<ListingOptions>();
  command
      ->add_option("--format", options->format,
                   "files-bbs (the default: each area's FILES.BBS in the columns of "
                   "tarvick.prm), text (all areas with totals), html (one page, or a site "
                   "with --out DIRECTORY) or descript-ion (an area's DESCRIPT.ION for file managers)")
      ->check(CLI::IsMember({"files-bbs", "text", "html", "descript-ion"}));
  command
      ->add_option("--new", options->newDays,
                   "only files dated today or up to DAYS days before (a new-files list); a "
                   "site holds every file, and DAYS are those of its new-files pages (default 30)")
      ->type_name("DAYS")
      ->check(CLI::Range(0, 100000));
  command
      ->add_option("--out", options->out,
                   "write to FILE instead of standard output; with html, a name not ending in "
                   ".html is the DIRECTORY of a site, replaced as a whole")
      ->type_name("FILE");
  command->add_flag("--in-place", options->inPlace,
                    "bring each area's FILES.BBS in its download directory up to date: the "
                    "entries of the filebase's files get their counts and descriptions, every "
                    "other line stays, missing files are added at the end (the old listing is "
                    "kept as FILES.BBS.bak)");
  command->add_flag("--despite-layout", options->despiteLayout,
                    "with --in-place: write a listing whose columns do not fit tarvick.prm (as fsys check "
                    "finds), which --in-place otherwise leaves as it is");
  command->add_flag("--despite-changes", options->despiteChanges,
                    "with --in-place: write a listing changed since the last import began over that change, "
                    "which --in-place otherwise leaves as it is until tarvick has taken it in");
  command->add_flag("--plain", options->plain,
                    "html: draw the ANSI art of descriptions without its colours");
  command->add_flag("--dry-run", options->dryRun,
                    "with --in-place: show what would change, as a unified diff per listing, "
                    "and write nothing");
  CLI::Option* backupsOption =
      command
          ->add_option("--backups", options->backups,
                       "with --in-place: old listings kept, newest first as FILES.BBS.bak, "
                       "FILES.BBS.bak.1, ... (default 3; 0 keeps none)")
          ->type_name("N")
          ->check(CLI::Range(0, 99));
  command
      ->add_option("--wrap", options->wrap,
                   "files-bbs: break descriptions at COLUMN onto continuation lines, the "
                   "marker in the FDESCCONT column (refused without FDESCCONT: tarvick would "
                   "not read them back); with --in-place every entry is laid out again")
      ->type_name("COLUMN")
      ->check(CLI::Range(1, 4094));
  command->add_flag("--crlf", options->crlf,
                    "files-bbs: end the lines in CR LF (--in-place keeps the line ends of "
                    "the listing it edits; otherwise LF)");
  command->add_flag("--header", options->header,
                    "files-bbs: start each listing with a header block, which the import "
                    "passes over (--in-place: only a listing it writes new)");
  command
      ->add_option("--encoding", options->encoding,
                   "text: utf8, or the code page to write the list in (what it lacks becomes ?, "
                   "said on stderr); default: utf8 on a terminal, otherwise the listed areas' code "
                   "page, or cp437 (the DOS code page, as callers' terminals show) where theirs differ")
      ->check(CLI::IsMember(textEncodings(), CLI::ignore_case));
  command->add_option("--title", options->title,
                      "html: the board's title on the page or site (default: the name of the "
                      "area file's directory)")
      ->type_name("TEXT");
  command
      ->add_option("--page-size", options->pageSize,
                   "site: files on each page of an area and of the new files (default 500)")
      ->type_name("N")
      ->check(CLI::Range(1, 100000));
  command
      ->add_option("--site-url", options->siteUrl,
                   "site: the address the site is served at; the links of its feeds become absolute")
      ->type_name("URL");
  command
      ->add_option("--link-base", options->linkBase,
                   "html: link each name to URL/download path/name, each part percent-encoded")
      ->type_name("URL");
  CLI::Option* areaOption =
      command->add_option("AREA", options->area, "only this area (number or name)")
          ->type_name("");
  command->callback([&invocation, options, areaOption, backupsOption] {
    options->areaGiven = areaOption->count() > 0;
    options->backupsGiven = backupsOption->count() > 0;
    ListingRun run(invocation, *options);
    invocation.exitCode = run.run();
  });
}

}  // namespace tarvick::fsys_tool
