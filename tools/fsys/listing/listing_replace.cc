#include "listing/listing_replace.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "board/listing.h"

namespace tarvick::fsys_tool {

std::string listingPathIn(const std::string& directory) {
  if (std::optional<std::string> existing = findListing(directory)) return *existing;
  return directory + (directory.empty() || directory.back() != '/' ? "/" : "") + "FILES.BBS";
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
  return !started_ || version_.commit(backup, error);
}

bool replaceDirectoryFile(const std::string& directory, std::string_view name, const std::string& content,
                          std::size_t backups, ReplacedListing& replaced, std::string& error) {
  std::optional<std::string> existing = findInAnyCase(directory, name);
  replaced = {existing ? *existing
                       : directory + (directory.empty() || directory.back() != '/' ? "/" : "") + std::string(name),
              std::nullopt};
  FileReplacer replacer(backups);
  NewVersion version;
  return replacer.begin(replaced.path, name, version, error) && version.write(content, error) &&
         version.commit(replaced.backup, error);
}

}  // namespace tarvick::fsys_tool
