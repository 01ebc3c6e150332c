/*
 * Finds a directory's listing whatever case its name is in, and swaps new versions of it and of
 * other files there into place through a FileReplacer. New content goes into a NewVersion first
 * and takes the real name only at commit(). An edited listing streams through ListingFileOutput,
 * which merely counts bytes until the first change arrives and then copies that many from the old
 * file. editListingInPlace repeats edit and commit when the file has changed meanwhile.
 */
#include "listing/listing_replace.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "board/listing.h"
#include "board/name_match.h"

namespace tarvick::fsys_tool {

std::optional<std::string> existingInAnyCase(const std::string& directory, std::string_view wanted) {
  if (std::optional<std::string> found = findInAnyCase(directory, wanted)) return found;
  // An empty directory name ends here as well, which directory.back() further down relies on: it
  // may not be called on an empty string.
  DIR* dir = directory.empty() ? nullptr : ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> spellings;
  while (const struct dirent* item = ::readdir(dir)) {
    std::string_view name(item->d_name);
    if (name.size() == wanted.size() && asciiLowerCopy(name) == asciiLowerCopy(wanted)) spellings.emplace_back(name);
  }
  ::closedir(dir);
  // readdir gives names in no fixed order. Sorting makes the choice repeatable when several
  // spellings exist: FILES.BBS comes before files.bbs, since capitals sort first in ASCII.
  std::sort(spellings.begin(), spellings.end());
  const std::string prefix = directory + (directory.back() == '/' ? "" : "/");
  for (const std::string& name : spellings) {
    struct stat info {};
    if (::lstat((prefix + name).c_str(), &info) == 0) return prefix + name;
  }
  return std::nullopt;
}

std::string listingPathIn(const std::string& directory) {
  if (std::optional<std::string> existing = existingInAnyCase(directory, "FILES.BBS")) return *existing;
  return directory + (directory.empty() || directory.back() != '/' ? "/" : "") + "FILES.BBS";
}

std::string keptChanging(const std::string& path) {
  return path + " was changed by another program while fsys edited it, " + std::to_string(kEditAttempts) +
         " times; it is left as it is: run fsys again when the board is not writing it";
}

bool replaceListing(FileReplacer& replacer, const std::string& directory,
                    const std::string& content, ReplacedListing& replaced, std::string& error) {
  replaced = {listingPathIn(directory), std::nullopt};
  NewVersion version;
  return replacer.begin(replaced.path, "listing", version, error) &&
         version.write(content, error) && version.commit(replaced.backup, error);
}

bool ListingFileOutput::start(std::string& error) {
  if (!replacer_.begin(path_, "listing", version_, error)) return false;
  started_ = true;
  if (unchanged_ == 0) return true;
  std::ifstream old(path_, std::ios::binary);
  char buffer[65536];
  // With 100000 bytes to copy, the first read asks for 65536 and the second for 34464. Whatever is
  // still left in unchanged_ after the loop could not be read from the old file.
  while (unchanged_ > 0 && old) {
    old.read(buffer, static_cast<std::streamsize>(std::min<std::uint64_t>(unchanged_, sizeof buffer)));
    const auto got = static_cast<std::size_t>(old.gcount());
    if (got == 0) break;
    if (!version_.write(std::string_view(buffer, got), error)) return false;
    unchanged_ -= got;
  }
  if (unchanged_ > 0) {
    error = "cannot read " + path_ + " again: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool ListingFileOutput::kept(std::string_view old, std::string& error) {
  if (!started_) {
    // Only the length is kept, because start() can fetch the same bytes from the file later.
    unchanged_ += old.size();
    return true;
  }
  return version_.write(old, error);
}

bool ListingFileOutput::changed(std::string_view, std::string_view now, std::string& error) {
  return (started_ || start(error)) && version_.write(now, error);
}

bool ListingFileOutput::commit(std::optional<std::string>& backup, std::string& error) {
  backup.reset();
  if (!started_) return true;
  // based_ is needed beside read_: an empty read_ can mean that basedOn() was never called, or
  // that it was called for a file that did not exist.
  if (based_) version_.basedOn(read_);
  return version_.commit(backup, error);
}

bool editListingInPlace(FileReplacer& replacer, const std::string& path, ListingRecords& records,
                        const ListingEditOptions& options, ListingEditResult& result,
                        std::optional<std::string>& backup, std::string& error) {
  for (int attempt = 1;; ++attempt) {
    // Each attempt gets a new output, so that the byte count and the partly written version of a
    // failed one do not carry over.
    ListingFileOutput file(replacer, path);
    bool done = editListing(path, records, options, file, result, error);
    if (done) {
      file.basedOn(result.read);
      done = file.commit(backup, error);
    }
    if (done) return true;
    // A listing that changed under the editor (shortened, replaced) may
    // also fail it on the way: it is edited again as it now is.
    const bool changed =
        file.outdated() || (result.existed && FileIdentity::of(path) != result.read);
    if (!changed) return false;
    if (attempt == kEditAttempts) {
      error = keptChanging(path);
      return false;
    }
  }
}

bool replaceDirectoryFile(FileReplacer& replacer, const std::string& path, std::string_view kind,
                          const std::string& content, const std::optional<FileIdentity>& read,
                          ReplacedListing& replaced, bool& outdated, std::string& error) {
  replaced = {path, std::nullopt};
  outdated = false;
  NewVersion version;
  if (!replacer.begin(path, kind, version, error) || !version.write(content, error)) return false;
  version.basedOn(read);
  if (version.commit(replaced.backup, error)) return true;
  // Asked only after a failed commit; when begin or write fails, outdated stays false.
  outdated = version.outdated();
  return false;
}

}  // namespace tarvick::fsys_tool
