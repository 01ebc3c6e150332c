/*
 * Merges the descriptions stored in the filebase into the DESCRIPT.ION of each download directory,
 * or shows the merged file of a single area. Area paths are gathered first, the board
 * configuration's paths take precedence over the recorded ones, and areas that lead to one local
 * directory are joined. For each directory the old file is read, the new content made from it, and
 * the result printed, written to a named file or put in the old one's place. A filebase that
 * cannot be read ends the run, while a directory whose file cannot be read or replaced is reported
 * and the next one follows.
 */
#include "listing/listing_descript_ion.h"

#include <CLI/CLI.hpp>

#include <map>
#include <vector>

#include "archives/descript_ion.h"
#include "board/listing.h"
#include "board_config.h"
#include "file_io.h"
#include "file_replacer.h"
#include "command.h"
#include "listing/listing_area.h"
#include "listing/listing_replace.h"
#include "text/code_page.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// The directory whose DESCRIPT.ION describes some areas (two areas may
// share one download directory: it is written once, from both).
struct Directory {
  std::string path;  // local
  // Holds at least one number, in rising order, because the directories are filled from a map
  // keyed by area number; front() relies on this.
  std::vector<std::int64_t> areas;
};

// Counts the descriptions that are not empty once oneLineDescription() has been applied, each
// comparison adding 0 or 1. The number only serves the messages.
std::size_t describedCount(const std::vector<DescribedFile>& files) {
  std::size_t n = 0;
  for (const DescribedFile& f : files) n += !oneLineDescription(f.description).empty();
  return n;
}

}  // namespace

int runDescriptIonListing(Invocation& invocation, const DescriptIonListingOptions& options) {
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return kFailed;
  BoardConfig config;
  if (!config.loadAreas(invocation)) return fail(invocation, config.problem());
  if (!config.hasAreas()) {
    // The path the import recorded stands in for the area file's.
    invocation.out.flush();
    invocation.err << "fsys: " << config.problem() << '\n';
  }
  std::optional<std::int64_t> only;
  if (options.area) {
    only = areaArgument(invocation, config, *options.area);
    if (!only) return kFailed;
    // Without this check an unknown AREA would leave `paths` empty, and an --in-place run would
    // end as kDone having written nothing.
    bool exists = false;
    if (!reader->areaExists(*only, exists)) return readFailed(invocation, *reader);
    if (!exists) return noAreaInFilebase(invocation, config, *only);
  }
  std::map<std::int64_t, std::optional<std::string>> paths;
  if (!reader->forEachArea([&](const fsys::AreaRow& row) {
        if (!row.area || (only && *row.area != *only)) return true;
        // The entry is made even when the row has no path, so that the area is reported below
        // instead of being passed over.
        std::optional<std::string>& path = paths[*row.area];
        if (row.path) path = row.path;
        return true;
      }))
    return readFailed(invocation, *reader);
  // Area numbers count from 1: area 3 takes areas()[2]. The test for at least 1 keeps out 0, which
  // would pass the size test and then index before the first area. Numbers beyond the
  // configuration keep their recorded path.
  for (auto& [number, path] : paths)
    if (config.hasAreas() && number >= 1 && static_cast<std::uint64_t>(number) <= config.areas().size())
      path = config.areas()[static_cast<std::size_t>(number - 1)].downloadPath;
  if (!options.inPlace && paths.size() != 1)
    throw CLI::ValidationError("--format descript-ion writes the DESCRIPT.ION of one area: name the AREA, or "
                               "write each area's into its download directory with --in-place");

  // `problems` counts what had to be left out though the run could go on; `failed` marks a file
  // that could not be read or replaced.
  int problems = 0;
  bool failed = false;
  auto report = [&](const std::string& what, const std::string& problem) {
    invocation.out.flush();
    invocation.err << "fsys: " << what << ": " << terminalText(problem) << '\n';
  };
  std::vector<Directory> directories;
  for (const auto& [number, path] : paths) {
    if (!path || path->empty()) {
      ++problems;
      report("area " + config.label(number), "no download path, so no DESCRIPT.ION to write");
      continue;
    }
    // Areas are matched by the local directory and not by the configured path, so two spellings
    // that resolve to the same text share one file.
    const std::string local = BoardConfig::localDirectory(*path, invocation.directory);
    auto same = std::find_if(directories.begin(), directories.end(),
                             [&](const Directory& d) { return d.path == local; });
    if (same == directories.end())
      directories.push_back({local, {number}});
    else
      same->areas.push_back(number);
  }

  for (const Directory& directory : directories) {
    std::string label = "area " + config.label(directory.areas.front());
    for (std::size_t i = 1; i < directory.areas.size(); ++i) label += ", " + config.label(directory.areas[i]);
    std::vector<DescribedFile> files;
    for (std::int64_t area : directory.areas)
      if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
            // A file without a description is still handed over, with an empty text; one without a
            // name has nothing to be listed under.
            if (f.name) files.push_back({*f.name, f.description.value_or("")});
            return true;
          }))
        return readFailed(invocation, *reader);
    // Read, made and written again when another program changes the file
    // before the new one is in place (see FileReplacer).
    FileReplacer replacer(options.backups);
    // Only the `continue` after an outdated replacement starts another pass; every other way
    // through ends in a break or a return. The filebase's descriptions are kept from pass to pass,
    // the old file is read again.
    for (int attempt = 1;; ++attempt) {
      const std::optional<std::string> existing = existingInAnyCase(directory.path, kDescriptIonName);
      std::optional<FileIdentity> read;
      std::string old;
      if (existing) {
        // The identity is taken before the content: a change made during the reading then shows as
        // a mismatch, where the other order could pair old content with the newer identity.
        read = FileIdentity::of(*existing);
        std::string why;
        if (!read) why = cannotRead(*existing);
        if (read && !readRegularFile(*existing, old, why)) read.reset();
        if (!read) {
          failed = true;
          report(label, why);
          break;
        }
      }
      std::vector<std::string> unwritable;
      const std::string content = updatedDescriptIon(old, files, unwritable);
      // Called once the outcome of a directory is settled and not before a retry, so a name that
      // cannot be written is reported and counted once, however many passes were needed.
      auto reportUnwritable = [&] {
        for (const std::string& problem : unwritable) {
          ++problems;
          report(label, problem);
        }
      };
      if (!options.inPlace) {
        reportUnwritable();
        if (options.out.empty()) {
          // On a terminal the lines read as the area's code page says (a
          // file that begins with a UTF-8 byte order mark as UTF-8); in a
          // pipe they are the file's bytes.
          const CodePage* page = content.rfind("\xEF\xBB\xBF", 0) == 0
                                     ? CodePage::named("utf-8")
                                     : &config.codePageOf(directory.areas.front());
          invocation.out << (invocation.outIsTerminal ? terminalText(content, *page, true) : content);
        } else {
          std::ofstream file(options.out, std::ios::binary | std::ios::trunc);
          file << content;
          // Closing writes out what is still buffered, so the test after it also catches a disk
          // that fills up at the end, besides a failed open.
          file.close();
          if (!file) return fail(invocation, options.out + ": cannot write the DESCRIPT.ION");
        }
        break;
      }
      // A file found under another case keeps its own spelling, so no second DESCRIPT.ION appears
      // beside it.
      const std::string path = existing ? *existing : inFilebaseDirectory(directory.path, std::string(kDescriptIonName));
      const std::string count = countText(static_cast<std::int64_t>(describedCount(files)), "description", "descriptions");
      // Nothing is created where there is nothing to describe, and a file that
      // would stay as it is is not touched.
      if ((!existing && content.empty()) || (existing && content == old)) {
        reportUnwritable();
        if (existing) invocation.out << label << ": " << terminalText(path) << ", " << count << ", unchanged\n";
        break;
      }
      // Tested after the unchanged case, so a dry run names only files whose content would differ.
      if (options.dryRun) {
        reportUnwritable();
        invocation.out << label << ": " << terminalText(path) << ", " << count << ", would be written\n";
        break;
      }
      ReplacedListing replaced;
      std::string error;
      bool outdated = false;
      if (!replaceDirectoryFile(replacer, path, kDescriptIonName, content, read, replaced, outdated, error)) {
        if (outdated && attempt < kEditAttempts) continue;
        reportUnwritable();
        failed = true;
        report(label, outdated ? keptChanging(path) : error);
        break;
      }
      reportUnwritable();
      const std::optional<std::string>& backup = replaced.backup;
      invocation.out << label << ": " << terminalText(path) << ", " << count;
      if (backup) invocation.out << " (the old one is " << terminalText(*backup) << ")";
      invocation.out << '\n';
      break;
    }
  }
  // A failure outweighs names that could not be written, even when other directories were done.
  if (failed) return kFailed;
  return problems ? kNeedsAttention : kDone;
}

}  // namespace tarvick::fsys_tool
