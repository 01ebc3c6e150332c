/*
 * Finds the records that typed names mean, turns typed or edited text into what an area stores,
 * and carries changes of records over into the areas' listings. loadBoard comes first, for the
 * columns; matchNames then picks the records. BoardEdit keeps one AreaListing per area, where the
 * pending edits are collected, and apply writes them all or shows them as a diff. EditRecords
 * stands between the filebase and the listing editor, so that the editor sees the records as they
 * will be.
 */
#include "commands/board_edit.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <set>

#include "board/listing.h"
#include "board/name_match.h"
#include "board/reflow.h"
#include "commands/listing_refusals.h"
#include "file_row.h"
#include "listing/listing_diff.h"
#include "listing/listing_replace.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Whether a record of `area` named `stored` is the file typed as `name`
// (as typed, or in the area's code page), as fsys show takes it.
bool isNamed(const BoardConfig& config, const std::string& name, const std::optional<std::int64_t>& area,
             const std::string& stored, bool anyCase) {
  // The typed name is tried in each spelling the record's area gives it. Ignoring case folds ASCII
  // letters only, so Ä and ä stay different.
  for (const auto& s : spellingsOf(name, config.codePageOf(area)))
    if (anyCase ? asciiLowerCopy(s) == asciiLowerCopy(stored) : s == stored) return true;
  return false;
}

bool isMatched(const BoardConfig& config, const std::string& name, const NameMatching& matching,
               const fsys::FileRecord& f) {
  const std::string stored = f.name.value_or("");
  // A wildcard counts only with --all. A plain name given with --all still has to match as a name,
  // so FILE.ZIP never reaches anything else.
  if (matching.all && hasWildcard(name)) {
    for (const auto& s : spellingsOf(name, config.codePageOf(f.area)))
      if (wildcardMatch(s, stored)) return true;
    return false;
  }
  return isNamed(config, name, f.area, stored, matching.ignoreCase);
}

// The records of the areas that hold the listing, for the editor, with
// the replaced ones as the edit writes them.
class EditRecords : public ListingRecords {
 public:
  // All three are kept by reference and must outlive the object; edited is filled as the editor
  // asks for names.
  EditRecords(fsys::FilebaseReader& reader, const AreaListing& listing, std::map<std::int64_t, bool>& edited)
      : reader_(reader), listing_(listing), edited_(edited) {}
  bool named(std::string_view name, std::vector<fsys::FileRecord>& records) override {
    records.clear();
    // A record on its way between areas (fsys move) is the listing's
    // under its name whichever area the filebase has it in yet.
    for (const auto& [id, f] : listing_.replaced)
      if (f.name == name && (listing_.edits.removed.count(id) || listing_.edits.added.count(id))) {
        records.push_back(f);
        edited_[id] = true;
      }
    // A moved record found here answers the name alone; asking the filebase as well could give the
    // same record a second time.
    if (!records.empty()) return true;
    return reader_.forEachFileNamed(name, listing_.area, [&](const fsys::FileRecord& f) {
      const std::int64_t id = f.id.value_or(0);
      auto it = listing_.replaced.find(id);
      // Where the edit has a new version of the record, the editor gets that one and not what the
      // filebase returns.
      records.push_back(it == listing_.replaced.end() ? f : it->second);
      // Marks a record only if it is to be rewritten or removed; others of the same name are
      // passed on unmarked.
      if (listing_.edits.rewritten.count(id) || listing_.edits.removed.count(id)) edited_[id] = true;
      return true;
    });
  }
  // Offers only the records being added to this listing. A row that returns false ends the loop
  // early, which is no failure, so the result is true either way.
  bool forEach(const std::function<bool(const fsys::FileRecord&)>& row) override {
    for (const auto& [id, f] : listing_.replaced)
      if (listing_.edits.added.count(id) && !row(f)) return true;
    return true;
  }

 private:
  fsys::FilebaseReader& reader_;
  const AreaListing& listing_;
  std::map<std::int64_t, bool>& edited_;
};

// Gives at least four hex digits and the character itself, as in U+20AC (€). The longest form, U+
// with eight digits and the closing zero, takes 11 of the 16 bytes.
std::string codePointText(char32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
  std::string shown;
  appendCharacter(shown, c);
  return std::string(text) + " (" + shown + ")";
}

}  // namespace

// The typed or edited text as the area stores it: UTF-8 in the area's code
// page, a text that is no UTF-8 taken as that code page's own bytes; then
// laid out as the import lays out a listing's description. Nothing, with
// `why`, when the code page lacks one of its characters.
std::optional<std::string> storedDescription(std::string_view text, const CodePage& page, std::string& why) {
  std::string bytes;
  if (page.isUtf8() || !isValidUtf8(text)) {
    bytes = text;
  } else {
    // nextCharacter moves i past the character it reads, so the loop has no step of its own. In a
    // code page that has é, its two UTF-8 bytes become one.
    for (std::size_t i = 0; i < text.size();) {
      const char32_t c = nextCharacter(text, i);
      std::optional<unsigned char> byte = page.byteOf(c);
      // The first character without a byte ends it all, so no text is stored with a gap or a
      // substitute.
      if (!byte) {
        why = "the area's code page " + page.name() + " has no " + codePointText(c) +
              "; nothing was changed";
        return std::nullopt;
      }
      bytes += static_cast<char>(*byte);
    }
  }
  // What a listing cannot carry, and the lines of an edited text, are blanks.
  for (char& c : bytes)
    if (c == '\n' || c == '\r' || c == '\t' || c == '\x1a' || c == '\0') c = ' ';
  // Line ends are blanks by now, so the lines of an edited text are laid out anew and not kept.
  return reflowDescription(bytes);
}

// The text in $VISUAL or $EDITOR, as git commit opens it: through the
// shell, so that "emacs -nw" works. Nothing, with `why`, when it failed.
std::optional<std::string> editedText(const std::string& present, std::string& why) {
  const char* editor = std::getenv("VISUAL");
  // A variable that is set but empty counts as not set, here and for EDITOR and TMPDIR.
  if (!editor || !*editor) editor = std::getenv("EDITOR");
  if (!editor || !*editor) {
    why = "--edit opens $VISUAL or $EDITOR, and neither is set";
    return std::nullopt;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fsys-describe-XXXXXX.txt";
  // The 4 is the length of ".txt". mkstemps writes the name it chose over the X's before it, so
  // path has to be writable and holds the real name afterwards.
  const int fd = ::mkstemps(path.data(), 4);
  if (fd < 0) {
    why = "cannot make a file for the editor: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  const std::string content = present.empty() ? std::string() : present + "\n";
  // A short write counts as a failure too; the editor would otherwise open a cut text that could
  // be saved as the whole.
  const bool written = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  ::close(fd);
  // Removes the file on each return from here on. The child leaves by execl or _exit, neither of
  // which runs destructors, so it cannot remove the file under the parent.
  struct Cleanup {
    std::string path;
    ~Cleanup() { ::unlink(path.c_str()); }
  } cleanup{path};
  if (!written) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // The editor is left unquoted so that the shell splits it into words, while "$@" keeps the path
  // one word: emacs -nw becomes emacs -nw "$@". In the execl below, editor fills $0 and the path
  // $1.
  const std::string command = std::string(editor) + " \"$@\"";
  const pid_t child = ::fork();
  if (child < 0) {
    why = "cannot start the editor: " + std::string(std::strerror(errno));
    return std::nullopt;
  }
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), editor, path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait while the editor still runs; only another error or the child's
  // end leaves the loop.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Covers an editor ended by a signal, one that reports failure, and the 127 of a shell that
  // could not be started.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = std::string("the editor (") + editor + ") failed; nothing was changed";
    return std::nullopt;
  }
  // Opens the file again by name, because many editors save by putting a new file in place of the
  // old one.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in && !in.eof()) {
    why = "cannot read " + path + " back: " + std::strerror(errno);
    return std::nullopt;
  }
  return text.str();
}

std::string areaText(const BoardConfig& config, const std::optional<std::int64_t>& area) {
  return area ? "area " + config.label(*area) : std::string("no area");
}

// Returns false only when the filebase could not be read. A name that cannot be used adds a line
// to refusals and the loop goes on, so one call reports them all. The matches come out by id, each
// record once.
bool matchNames(fsys::FilebaseReader& reader, const BoardConfig& config, const std::vector<std::string>& names,
                const NameMatching& matching, std::vector<fsys::FileRecord>& matches,
                std::vector<std::string>& refusals) {
  std::set<std::int64_t> taken;
  for (const std::string& name : names) {
    if (hasWildcard(name) && !matching.all) {
      refusals.push_back(terminalText(name) +
                         ": a name with * or ? is taken as a wildcard only with --all, so that it never "
                         "reaches more files than meant");
      continue;
    }
    std::vector<fsys::FileRecord> found;
    auto collect = [&](const fsys::FileRecord& f) {
      if (isMatched(config, name, matching, f)) found.push_back(f);
      return true;
    };
    bool ok = true;
    // Another case or a wildcard cannot be looked up by name, so these read through all files of
    // the area asked for, or of all areas.
    if (matching.ignoreCase || (matching.all && hasWildcard(name))) {
      ok = reader.forEachFile(matching.area, collect, fsys::FilebaseReader::Descriptions::kRead);
    } else {
      // The area is not known yet, so the name is looked up in the spelling of each code page in
      // use, each distinct spelling once. collect then checks every hit against the code page of
      // its own area.
      std::vector<std::string> spellings;
      for (const CodePage* page : config.codePagesInUse())
        for (const auto& s : spellingsOf(name, *page))
          if (std::find(spellings.begin(), spellings.end(), s) == spellings.end()) spellings.push_back(s);
      for (const auto& s : spellings) ok = ok && reader.forEachFileNamed(s, matching.area, collect);
    }
    if (!ok) return false;
    if (found.empty()) {
      refusals.push_back(notInFilebase("no file named " + terminalText(name), matching.area, config) +
                         (matching.ignoreCase || matching.all ? "" : " (-i matches any letter case)"));
      continue;
    }
    std::set<std::int64_t> areas;
    for (const auto& f : found) areas.insert(f.area.value_or(0));
    // Applies to wildcards as well: a pattern that reaches two areas is refused whole, not cut
    // down to one of them.
    if (areas.size() > 1) {
      std::string where;
      for (std::int64_t a : areas) where += (where.empty() ? "" : ", ") + areaText(config, a);
      refusals.push_back(terminalText(name) + " is in " + std::to_string(areas.size()) + " areas (" + where +
                         "): say which with --area");
      continue;
    }
    // Two of the names may mean the same record, as a pattern and a full name can; the set of ids
    // lets it in once.
    for (auto& f : found)
      if (taken.insert(f.id.value_or(0)).second) matches.push_back(std::move(f));
  }
  std::sort(matches.begin(), matches.end(),
            [](const fsys::FileRecord& a, const fsys::FileRecord& b) { return a.id < b.id; });
  return true;
}

// Takes the area file's download path first and the one recorded in the filebase when that is
// missing or empty. An empty result means that no directory is known. Areas count from 1, so area
// 2 is entry 1.
std::string BoardEdit::directoryOf(const fsys::FileRecord& record) {
  const std::int64_t area = record.area.value_or(0);
  std::optional<std::string> downloadPath;
  if (config_.hasAreas() && area >= 1 && static_cast<std::uint64_t>(area) <= config_.areas().size())
    downloadPath = config_.areas()[static_cast<std::size_t>(area - 1)].downloadPath;
  if ((!downloadPath || downloadPath->empty()) && record.pathIndex && !reader_.pathOf(*record.pathIndex, downloadPath))
    downloadPath.reset();
  if (!downloadPath || downloadPath->empty()) return {};
  return BoardConfig::localDirectory(*downloadPath, invocation_.directory);
}

// Looks for the directory and the listing once per area, with the first record asked about; later
// records of that area get the same object, so their edits gather in one place.
AreaListing& BoardEdit::listingOf(const fsys::FileRecord& record) {
  const std::int64_t area = record.area.value_or(0);
  auto it = listings_.find(area);
  if (it != listings_.end()) return it->second;
  AreaListing& listing = listings_[area];
  listing.area = area;
  listing.directory = directoryOf(record);
  if (!listing.directory.empty()) listing.path = findListing(listing.directory);
  return listing;
}

// Empty when there is nothing against editing the listing, which includes an area that has none.
std::string BoardEdit::refusalOf(const AreaListing& listing, bool dryRun) {
  if (!listing.path) return {};
  std::string downloadPath = listing.directory;
  return layoutRefusal(config_.settingsOf(listing.area), listing.directory, *listing.path, downloadPath,
                       config_.parameterFileOf(listing.area), dryRun, [&](std::string_view name) {
                         bool any = false;
                         reader_.forEachFileNamed(name, listing.area, [&](const fsys::FileRecord&) {
                           any = true;
                           // One record of that name is enough, so the search stops at the first.
                           return false;
                         });
                         return any;
                       });
}

bool BoardEdit::apply(bool dryRun, FileReplacer& replacer) {
  for (auto& [area, listing] : listings_) {
    // An area may have been looked up without any change coming of it; its listing is not opened.
    if (listing.edits.rewritten.empty() && listing.edits.removed.empty() && listing.edits.added.empty()) continue;
    // A listing that is not there is made only for a file moved in.
    if (!listing.path && (listing.edits.added.empty() || listing.directory.empty())) continue;
    const std::string path = listing.path ? *listing.path : listingPathIn(listing.directory);
    // The area's own columns where a PARAMS line gives it some.
    ListingEditOptions options;
    options.settings = config_.settingsOf(area);
    std::string why;
    const std::optional<FilesBbsLayout> own = filesBbsLayout(options.settings, why);
    // The board's layout stands in where the area's settings give no usable one.
    options.layout = own ? *own : layout_;
    options.only = listing.edits;
    EditRecords records(reader_, listing, edited_);
    ListingEditResult result;
    std::string error;
    std::optional<std::string> backup;
    bool done;
    // A dry run goes through the same edit but sends the result to a diff, and the replacer is not
    // used.
    if (dryRun) {
      ListingDiffOutput diff(invocation_.out, path, invocation_.outIsTerminal, config_.codePageOf(area));
      done = editListing(path, records, options, diff, result, error);
      diff.finish();
    } else {
      done = editListingInPlace(replacer, path, records, options, result, backup, error);
    }
    // Problems are told and counted before the result is looked at, so they show even when the
    // edit then fails.
    for (const auto& [number, problem] : result.problems) {
      ++problems_;
      // Brings out what was written so far first, so that the two streams keep their order when
      // they go to the same place.
      invocation_.out.flush();
      invocation_.err << "fsys: area " << config_.label(number) << ": " << terminalText(problem) << '\n';
    }
    if (!done) {
      fail(invocation_, areaText(config_, area) + ": " + terminalText(error) + "; nothing was changed");
      return false;
    }
    if (!dryRun && result.changed())
      invocation_.out << areaText(config_, area) << ": " << terminalText(path) << ": " << result.updated
                      << " rewritten, " << result.removed << " removed, " << result.added << " added"
                      << (backup ? " (the old one is " + terminalText(*backup) + ")" : std::string()) << '\n';
  }
  return true;
}

// Sets layout only when everything could be loaded; after a false the reason has been reported and
// layout is as the caller left it.
bool loadBoard(Invocation& invocation, BoardConfig& config, FilesBbsLayout& layout) {
  loadAreaNames(invocation, config);
  if (!config.loadParameters(invocation)) {
    fail(invocation, config.problem() + " (its columns say where a listing's entries are)");
    return false;
  }
  std::string why;
  std::optional<FilesBbsLayout> found = filesBbsLayout(config.settings(), why);
  if (!found) {
    fail(invocation, config.parameterFilePath() + ": " + why);
    return false;
  }
  layout = *found;
  return true;
}

}  // namespace tarvick::fsys_tool
