// fsys add [AREA] [--dry-run] [--descriptions diz,descript-ion,none], or
// fsys add FILE --area AREA [--description WORDS | --edit] for one upload: the
// files of the download directories that no record names (uploads not
// listed yet, a folder copied in) registered as an import registers a
// listed file: the same record fields and index entry (the import's own
// registeredRecord()), size and date as the import's directory search
// gives them, downloads 0. Descriptions come from the archive's
// FILE_ID.DIZ, read as fsys diz reads it, or from the directory's
// DESCRIPT.ION, and are reflowed as the import reflows a listing's, so that
// the listing fsys writes back and the next import give the same text.
// The directories and archives are read without any lock (an import
// started meanwhile goes through), the files to add put aside in a
// temporary file; then everything is written in one short transaction of
// the library's upkeep writer, each file only while its area still has
// no record of it: killed at any moment, the filebase is as before or has
// every file added.
//
// Memory follows one area, never the board: its stored names, its
// directory, its DESCRIPT.ION. The report goes out file by file as each is
// decided; a file registered by another program meanwhile gets one more
// line when it is stored, and only the total, after the commit, says that
// they were stored.
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "archives/add_description.h"
#include "archives/archive_worker.h"
#include "archives/descript_ion.h"
#include "archives/diz_reader.h"
#include "board/directory_search.h"
#include "board/listing_fields.h"
#include "board/name_match.h"
#include "board_config.h"
#include "board_files.h"
#include "commands/board_edit.h"
#include "commands/file_move.h"
#include "command.h"
#include "fsys/date_word.h"
#include "fsys/filebase_reader.h"
#include "fsys/register_file.h"
#include "fsys/upkeep.h"
#include "record_spill.h"
#include "sums/content_sums.h"
#include "text/code_page.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

struct AddOptions {
  bool dryRun = false;
  std::string descriptions = "diz,descript-ion";
  std::optional<std::string> area;
  // fsys add FILE --area AREA: that one file alone, with this description
  // (the words given, as describe takes them) or one edited.
  std::optional<std::string> file;
  std::optional<std::string> description;
  bool edit = false;
};

struct Totals {
  std::size_t added = 0;
  std::size_t fromDiz = 0;
  std::size_t fromDescriptIon = 0;
  std::size_t notAdded = 0;
  std::size_t registered = 0;  // on disk and already in the filebase
};

// Why a file on disk cannot be registered so that the listing carries it
// back and the import finds it again; empty when it can.
std::string whyNotAddable(const std::string& name, const AreaRecord& area, const Settings& settings) {
  for (char ch : name)
    if (const auto c = static_cast<unsigned char>(ch); c < 0x20 || c == 0x7F) return "its name holds a control character, which no listing line can carry";
  if (name.find_first_of("*?") != std::string::npos)
    return "its name holds * or ?, which the import reads as a wildcard";
  if (name.size() > kMaxFileNameLength)
    return "its name is longer than " + std::to_string(kMaxFileNameLength) +
           " characters, the filebase's name field";
  if (settings.fileNameLength > 0 && name.size() > static_cast<std::size_t>(settings.fileNameLength))
    return "its name is longer than the listing's name column (FILENAMELEN " +
           std::to_string(settings.fileNameLength) + ")";
  if (name.back() == ' ') return "its name ends in a blank, which the import cuts off";
  if (!searchPathFits(area.downloadPath, name.size()))
    return "its search path would be longer than " + std::to_string(kMaxSearchPathLength) +
           " characters, so the import would not find it";
  return {};
}

// Names in ASCII lower case, as the import matches them, in one block of
// bytes: an area of 200,000 files holds them in a few MiB.
class FoldedNames {
 public:
  void add(std::string_view name) {
    spans_.emplace_back(bytes_.size(), name.size());
    bytes_ += asciiLowerCopy(name);
  }
  void sort() {
    std::sort(spans_.begin(), spans_.end(), [this](const Span& a, const Span& b) { return view(a) < view(b); });
  }
  // After sort().
  bool holds(std::string_view lower) const {
    auto it = std::lower_bound(spans_.begin(), spans_.end(), lower,
                               [this](const Span& a, std::string_view b) { return view(a) < b; });
    return it != spans_.end() && view(*it) == lower;
  }

 private:
  using Span = std::pair<std::size_t, std::size_t>;  // offset, length
  std::string_view view(const Span& s) const { return std::string_view(bytes_).substr(s.first, s.second); }
  std::string bytes_;
  std::vector<Span> spans_;
};

// The order of the names in ASCII lower case, then of their own bytes.
bool foldedBefore(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (lower(a[i]) != lower(b[i])) return lower(a[i]) < lower(b[i]);
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

class AddRun {
 public:
  AddRun(Invocation& invocation, const AddOptions& options, std::vector<DescriptionSource> sources)
      : invocation_(invocation), options_(options), sources_(std::move(sources)) {}

  int run() {
    std::string message;
    if (wants(DescriptionSource::kDiz) && !archivesReadable(message)) return fail(invocation_, message);
    // A user who may not write the filebase learns it before the
    // directories and archives are read, not after.
    if (!options_.dryRun && !fsys::UpkeepWriter::mayWrite(invocation_.directory, message))
      return fail(invocation_, message);
    reader_ = openFilebase(invocation_);
    if (!reader_) return kFailed;
    if (!config_.loadAreas(invocation_)) return fail(invocation_, config_.problem());
    if (!config_.hasAreas())
      return fail(invocation_, config_.problem() + "; fsys add takes the areas and their directories from it");
    if (!config_.loadParameters(invocation_)) return fail(invocation_, config_.problem());
    const AreaList& areas = config_.areas();
    std::size_t first = 0, last = areas.size();
    if (options_.area) {
      std::optional<std::int64_t> area = areaArgument(invocation_, config_, *options_.area);
      if (!area) return kFailed;
      if (*area < 1 || static_cast<std::uint64_t>(*area) > areas.size())
        return fail(invocation_, "no area " + std::to_string(*area) + " in " + config_.areaFilePath());
      first = static_cast<std::size_t>(*area - 1);
      last = first + 1;
    }
    // The import's directory search, dating files as the parameter file
    // says (FDATESOURCE): what it finds and the size and date it reports
    // are what an import of a listing naming the file registers.
    search_ = makeDiskDirectorySearch();
    search_->reportDates(config_.settings().fileDateSource);
    // Archives are read as fsys diz reads them: each in a worker process
    // bounded in memory and time, with diz's default bounds.
    archives_ = std::make_unique<BoundedArchiveReader>(invocation_.archiveWorker, ArchiveBounds{});
    if (!options_.dryRun && !additions_.open()) return fail(invocation_, additions_.error() + "; nothing was changed");
    if (options_.file && !bringFile(first)) return kFailed;
    for (std::size_t index = first; index < last; ++index)
      if (!addArea(index)) return kFailed;
    if (options_.file && !namedSeen_) {
      ++totals_.notAdded;
      note(config_.label(static_cast<std::int64_t>(first) + 1), terminalText(*only_) + ": no such file in its download directory");
    }
    search_->leaveDirectory();
    reader_.reset();
    if (!options_.dryRun && totals_.added > 0 && !store()) return kFailed;
    printTotal();
    if (!outputOk(invocation_)) return writeFailed(invocation_);
    return totals_.notAdded ? kNeedsAttention : kDone;
  }

 private:
  // The named file into its area's directory when it is elsewhere, as
  // fsys move moves a file (a dry run only says so); `only_` its name there.
  bool bringFile(std::size_t index) {
    const AreaRecord& area = config_.areas()[index];
    const std::string& file = *options_.file;
    const std::size_t slash = file.rfind('/');
    only_ = slash == std::string::npos ? file : file.substr(slash + 1);
    // A description the area cannot store is refused before the file moves.
    std::string why;
    if (options_.description &&
        !storedDescription(*options_.description, config_.codePageOf(static_cast<std::int64_t>(index) + 1), why)) {
      fail(invocation_, terminalText(*only_) + ": " + why);
      return false;
    }
    if (slash == std::string::npos || area.downloadPath.empty()) return true;
    const std::string directory = BoardConfig::localDirectory(area.downloadPath, invocation_.directory);
    struct stat here {}, there {};
    const std::string from = slash == 0 ? "/" : file.substr(0, slash);
    if (::stat(from.c_str(), &here) == 0 && ::stat(directory.c_str(), &there) == 0 && here.st_dev == there.st_dev &&
        here.st_ino == there.st_ino)
      return true;
    const std::string to = inFilebaseDirectory(directory, *only_);
    if (options_.dryRun) {
      invocation_.out << "would move " << terminalText(file) << " to " << terminalText(to) << '\n';
      return true;
    }
    bool copied = false;
    std::string error;
    if (!moveFileTo(file, to, false, copied, error)) {
      fail(invocation_, terminalText(error) + "; nothing was changed");
      return false;
    }
    if (copied) ::unlink(file.c_str());
    invocation_.out << "moved " << terminalText(file) << " to " << terminalText(to) << '\n';
    moved_ = true;
    return true;
  }

  bool storageFailed(const std::string& what) {
    fail(invocation_, what + ": " + (writer_ ? writer_->error() : reader_->error()) + "; nothing was changed");
    return false;
  }

  bool spillFailed() {
    fail(invocation_, additions_.error() + "; nothing was changed");
    return false;
  }

  // The files to add of one area, put aside while the directories and
  // archives are read.
  struct AreaAdditions {
    std::size_t index = 0;
    std::uint64_t begin = 0, end = 0;
  };

  static void putNumber(std::string& out, std::uint64_t value) {
    for (unsigned i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }

  static std::uint64_t numberAt(std::string_view bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
  }

  // A record to add: its date, time and size words, where its description
  // came from (0 nowhere, 1 FILE_ID.DIZ, 2 DESCRIPT.ION), the length of its
  // name, whether it was summed (1) with the size, time, CRC-32 and the 32
  // bytes of the SHA-256 of its file, its name and its description.
  static constexpr std::size_t kSums = 40;
  static constexpr std::size_t kHeader = kSums + 32 + 32;
  static std::string encode(const fsys::FileRecord& record, const FoundDescription& description,
                            const std::optional<fsys::FileSums>& sums) {
    std::string out;
    putNumber(out, static_cast<std::uint64_t>(record.dateWord.value_or(0)));
    putNumber(out, static_cast<std::uint64_t>(record.timeWord.value_or(0)));
    putNumber(out, static_cast<std::uint64_t>(record.size.value_or(0)));
    putNumber(out, !description.source ? 0 : *description.source == DescriptionSource::kDiz ? 1 : 2);
    putNumber(out, record.name->size());
    putNumber(out, sums ? 1 : 0);
    putNumber(out, sums ? static_cast<std::uint64_t>(sums->size) : 0);
    putNumber(out, sums ? static_cast<std::uint64_t>(sums->mtimeNs) : 0);
    putNumber(out, sums ? sums->crc32 : 0);
    out += sums ? sums->sha256 : std::string(32, '\0');
    out += *record.name;
    out += *record.description;
    return out;
  }

  // The second phase: one short transaction adds the files put aside,
  // each only while its area still has no record of its name (an import
  // may have registered it meanwhile).
  bool store() {
    writer_ = openUpkeepWriter(invocation_);
    if (!writer_) return false;
    std::string bytes;
    std::uint64_t offset = 0;
    for (const AreaAdditions& area : areasAdded_) {
      const auto number = static_cast<std::int64_t>(area.index) + 1;
      FoldedNames stored;
      if (!readStoredNames(number, stored)) return storageFailed("cannot read the filebase");
      const std::string label = config_.label(number);
      std::size_t addedHere = 0;
      RecordSpill::Cursor cursor(additions_, area.begin, area.end);
      while (cursor.next(bytes, offset)) {
        if (bytes.size() < kHeader || numberAt(bytes, 32) > bytes.size() - kHeader) return spillFailed();
        RegisteredFile file;
        file.name = bytes.substr(kHeader, static_cast<std::size_t>(numberAt(bytes, 32)));
        file.area = static_cast<std::int32_t>(number);
        file.pathIndex = static_cast<std::int32_t>(area.index);
        file.dateWord = static_cast<std::uint16_t>(numberAt(bytes, 0));
        file.timeWord = static_cast<std::uint16_t>(numberAt(bytes, 8));
        file.size = static_cast<std::uint32_t>(numberAt(bytes, 16));
        file.downloads = 0;
        if (stored.holds(asciiLowerCopy(file.name))) {
          --totals_.added;
          totals_.fromDiz -= numberAt(bytes, 24) == 1;
          totals_.fromDescriptIon -= numberAt(bytes, 24) == 2;
          ++totals_.notAdded;
          line(label, file.name) << ": not added: it was registered while fsys add read the directory\n";
          continue;
        }
        fsys::FileRecord record = registeredRecord(file);
        record.description = bytes.substr(kHeader + file.name.size());
        std::int64_t id = 0;
        if (!writer_->addFile(record, id)) return storageFailed("cannot add " + terminalText(file.name));
        if (numberAt(bytes, kSums) == 1) {
          fsys::FileSums sums{static_cast<std::int64_t>(numberAt(bytes, kSums + 8)),
                              static_cast<std::int64_t>(numberAt(bytes, kSums + 16)),
                              static_cast<std::uint32_t>(numberAt(bytes, kSums + 24)), bytes.substr(kSums + 32, 32)};
          bool kept = false;
          if (!writer_->storeSums(id, sums, kept)) return storageFailed("cannot store the sums of " + terminalText(file.name));
        }
        ++addedHere;
      }
      if (!cursor.done()) return spillFailed();
      // The import records each area's download path; a file added to an
      // area whose path the filebase lacks (or has another for) needs it too.
      const std::string& path = config_.areas()[area.index].downloadPath;
      std::optional<std::string> recorded;
      if (addedHere && !writer_->pathOf(static_cast<std::int64_t>(area.index), recorded))
        return storageFailed("cannot read the filebase");
      if (addedHere && recorded != path && !writer_->writeFilePath(static_cast<std::int64_t>(area.index), path))
        return storageFailed("cannot record the download path of area " + label);
    }
    return commitUpkeep(invocation_, *writer_);
  }

  // The names the filebase has in the area, as the import matches them
  // (read without the descriptions).
  bool readStoredNames(std::int64_t area, FoldedNames& stored) {
    auto add = [&](const fsys::FileRecord& f) {
      if (f.name) stored.add(*f.name);
      return true;
    };
    if (writer_ ? !writer_->forEachFileByPath(area, add)
                : !reader_->forEachFile(area, add, fsys::FilebaseReader::Descriptions::kSkip))
      return false;
    stored.sort();
    return true;
  }

  bool addArea(std::size_t index) {
    const AreaRecord& area = config_.areas()[index];
    const auto number = static_cast<std::int64_t>(index) + 1;
    const std::string label = config_.label(number);
    if (area.downloadPath.empty()) {
      if (options_.area) note(label, "the area has no download path (DLPATH)");
      return true;
    }
    const std::string directory = BoardConfig::localDirectory(area.downloadPath, invocation_.directory);
    FoldedNames stored;
    if (!readStoredNames(number, stored)) return storageFailed("cannot read the filebase");
    search_->enterDirectory(directory);
    // The names on disk, held as the search's own (until the next
    // directory), in the order the import's search takes them: the first
    // of the names equal but for case is the one a listed name finds.
    std::vector<std::string_view> names;
    search_->forEachRegularFile([&](std::string_view name) {
      if (!isBoardFile(name)) names.push_back(name);
    });
    std::sort(names.begin(), names.end(), foldedBefore);
    DescriptIon descriptIon;
    if (wants(DescriptionSource::kDescriptIon) && !descriptIon.readDirectory(directory))
      note(label, terminalText(descriptIon.path()) + " cannot be read; its descriptions are not used");

    std::size_t addedHere = 0;
    const std::uint64_t areaBegin = additions_.size();
    std::string previous, lower;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string name(names[i]);
      lower = asciiLowerCopy(name);
      const bool twin = i > 0 && previous == lower;
      previous = lower;
      if (only_ && name != *only_) continue;
      if (only_) namedSeen_ = true;
      if (only_ && stored.holds(lower)) {
        ++totals_.notAdded;
        line(label, name) << ": not added: the filebase has a record of it in the area\n";
        continue;
      }
      if (stored.holds(lower)) {
        ++totals_.registered;
        continue;
      }
      std::string why = twin ? "another file of the same name but for case comes first, and a listing "
                               "line would find that one"
                             : whyNotAddable(name, area, config_.settingsOf(number));
      std::optional<FoundFile> found;
      if (why.empty() && !(found = search_->find(name))) why = "it is gone from the directory";
      if (!why.empty()) {
        ++totals_.notAdded;
        line(label, name) << ": not added: " << why << '\n';
        continue;
      }
      RegisteredFile file;
      file.name = name;
      file.area = static_cast<std::int32_t>(number);
      file.pathIndex = static_cast<std::int32_t>(index);
      file.dateWord = fsys::filebaseDateWord(found->dosDate);
      file.timeWord = found->dosTime;
      file.size = found->size;
      file.downloads = 0;
      fsys::FileRecord record = registeredRecord(file);
      FoundDescription description =
          findDescription(sources_, inFilebaseDirectory(directory, name), name, descriptIon,
                          config_.codePageOf(number), *archives_);
      if (options_.description || options_.edit) {
        std::string given, refusal;
        if (options_.edit) {
          std::optional<std::string> edited =
              editedText(config_.codePageOf(number).toUtf8(description.text), refusal);
          if (!edited) return fail(invocation_, refusal) == kDone;
          given = *edited;
        } else {
          given = *options_.description;
        }
        std::optional<std::string> text = storedDescription(given, config_.codePageOf(number), refusal);
        if (!text) return fail(invocation_, terminalText(name) + ": " + refusal) == kDone;
        description.text = *text;
        description.source.reset();
        description.said = text->empty() ? "no description" : "the description given";
      }
      // Empty when no source had one: what the import stores for a listed
      // file whose line carries no description.
      record.description = description.text;
      // Read once more for its sums, as fsys sum would read it: a file that
      // cannot be read, or changes meanwhile, is added without them, and
      // fsys sum names it.
      std::optional<fsys::FileSums> sums;
      const std::string path = inFilebaseDirectory(directory, name);
      FileState state;
      int error = 0;
      if (statFile(path, state, error)) {
        SumResult summed = sumFile(path, state);
        if (summed.outcome == SumOutcome::kSummed) sums = std::move(summed.sums);
      }
      std::string sameContent;
      if (sums && !reader_->forEachFileOfContent(sums->size, sums->sha256,
                                                 [&](const fsys::FileRecord& f, const fsys::FileSums&) {
                                                   sameContent = "; its content is on the board already as " +
                                                                 (f.area ? config_.label(*f.area) : std::string("-")) +
                                                                 "  " +
                                                                 terminalText(f.name.value_or(""),
                                                                              config_.codePageOf(f.area)) +
                                                                 " (record " + std::to_string(*f.id) + ")";
                                                   return false;
                                                 }))
        return storageFailed("cannot read the filebase");
      std::uint64_t offset = 0;
      if (!options_.dryRun && !additions_.append(encode(record, description, sums), offset)) return spillFailed();
      ++addedHere;
      ++totals_.added;
      totals_.fromDiz += description.source == DescriptionSource::kDiz;
      totals_.fromDescriptIon += description.source == DescriptionSource::kDescriptIon;
      line(label, name) << "  " << dateOf(record.dateWord) << "  " << numberText(record.size) << " bytes: "
                        << terminalText(description.said) << sameContent << '\n';
    }
    if (addedHere && !options_.dryRun) {
      areasAdded_.push_back({index, areaBegin, additions_.size()});
      if (!additions_.flush()) return spillFailed();
    }
    return true;
  }

  std::ostream& line(const std::string& label, const std::string& name) {
    return invocation_.out << label << "  " << terminalText(name);
  }

  void note(const std::string& label, const std::string& what) {
    invocation_.out.flush();
    invocation_.err << "fsys: area " << label << ": " << what << '\n';
  }

  bool wants(DescriptionSource source) const {
    return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
  }

  void printTotal() {
    auto files = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); };
    std::string total = options_.dryRun ? "fsys add --dry-run: would add " : "fsys add: added ";
    total += files(totals_.added);
    if (totals_.added && (options_.description || options_.edit)) {
      total += " (with the description given)";
    } else if (totals_.added) {
      total += " (" + std::to_string(totals_.fromDiz) + " described from FILE_ID.DIZ, " +
               std::to_string(totals_.fromDescriptIon) + " from DESCRIPT.ION, " +
               std::to_string(totals_.added - totals_.fromDiz - totals_.fromDescriptIon) + " without a description)";
    }
    if (totals_.notAdded) total += "; " + files(totals_.notAdded) + " could not be added";
    total += "; " + files(totals_.registered) + " already in the filebase";
    if (options_.dryRun) total += "; nothing was changed";
    invocation_.out << total << '\n';
  }

  Invocation& invocation_;
  const AddOptions& options_;
  std::vector<DescriptionSource> sources_;
  BoardConfig config_;
  // The first phase reads, without any lock; the second writes.
  std::unique_ptr<fsys::FilebaseReader> reader_;
  std::unique_ptr<fsys::UpkeepWriter> writer_;
  RecordSpill additions_;
  std::vector<AreaAdditions> areasAdded_;
  std::unique_ptr<DirectorySearch> search_;
  std::unique_ptr<BoundedArchiveReader> archives_;
  Totals totals_;
  std::optional<std::string> only_;  // the named file's name in its directory
  bool namedSeen_ = false;
  bool moved_ = false;
};

}  // namespace

void addAddCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "add", "Register the files of the download directories that the filebase has no record of, "
             "with descriptions from FILE_ID.DIZ or DESCRIPT.ION, in one transaction");
  command->footer("Exit codes: 0 done (also when there was nothing to add); 1 no filebase, a foreign or busy "
                  "filebase, an unknown area or another error (nothing was changed); 2 bad usage; 3 some files "
                  "could not be added (each is said why; the others were). See fsys(1).");
  auto options = std::make_shared<AddOptions>();
  auto area = std::make_shared<std::string>();
  CLI::Option* areaOption =
      command->add_option("AREA", *area, "only this area (number or name); with --area, the FILE to add")
          ->type_name("");
  auto named = std::make_shared<std::string>();
  auto description = std::make_shared<std::string>();
  CLI::Option* namedOption =
      command->add_option("--area", *named, "add the one FILE given, in this area (number or name)")
          ->type_name("AREA");
  CLI::Option* descriptionOption =
      command->add_option("--description", *description, "with --area: the FILE's description")->type_name("WORDS");
  command->add_flag("--edit", options->edit,
                    "with --area: edit the FILE's description (the archive's, if any) in $VISUAL or $EDITOR");
  command->add_flag("-n,--dry-run", options->dryRun, "print what would be added and change nothing");
  command
      ->add_option("--descriptions", options->descriptions,
                   "where descriptions come from, tried in this order: diz (the archive's FILE_ID.DIZ or "
                   "DESC.SDI), descript-ion (the directory's DESCRIPT.ION), or none (default: diz,descript-ion)")
      ->type_name("SOURCES");
  command->callback([&invocation, options, area, areaOption, named, namedOption, description, descriptionOption] {
    std::string why;
    std::optional<std::vector<DescriptionSource>> sources = parseDescriptionSources(options->descriptions, why);
    if (!sources) throw CLI::ValidationError("--descriptions", why);
    AddOptions given = *options;
    if (namedOption->count()) {
      if (!areaOption->count()) throw CLI::ValidationError("add", "--area AREA adds one FILE: name it");
      given.area = *named;
      given.file = *area;
      if (descriptionOption->count()) given.description = *description;
      if (given.description && given.edit) throw CLI::ValidationError("add", "--description or --edit, not both");
    } else {
      if ((descriptionOption->count() || given.edit))
        throw CLI::ValidationError("add", "--description and --edit go with one FILE and --area AREA");
      if (areaOption->count()) given.area = *area;
    }
    AddRun run(invocation, given, std::move(*sources));
    invocation.exitCode = run.run();
  });
}

}  // namespace tarvick::fsys_tool
