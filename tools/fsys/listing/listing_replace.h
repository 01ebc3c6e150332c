// An area's FILES.BBS replaced whole, through the run's FileReplacer: the
// listing keeps the name it has on disk, found in any case as the import
// finds it, or is created as FILES.BBS.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "file_replacer.h"
#include "listing/listing_edit.h"

namespace tarvick::fsys_tool {

struct ReplacedListing {
  std::string path;                   // the listing written (local path)
  std::optional<std::string> backup;  // where the old one is kept; none when there was none
};

// The listing of `directory` (a local path) under its name on disk, or
// FILES.BBS when it has none.
std::string listingPathIn(const std::string& directory);

// Writes `content` as the listing of `directory`. False with `error` (for
// people) when it could not be done: the directory's listing is then as
// it was, and no temporary file is left behind. A process killed on the
// way may leave its hidden temporary file.
bool replaceListing(FileReplacer& replacer, const std::string& directory,
                    const std::string& content, ReplacedListing& replaced, std::string& error);

// An edited listing into its file: nothing is written until the editor
// hands over the first change, so a listing the filebase has nothing to
// add to is not touched; then the old listing's bytes before the change
// are copied into the new version, and the rest follows as it comes.
class ListingFileOutput : public ListingEditOutput {
 public:
  ListingFileOutput(FileReplacer& replacer, std::string path)
      : replacer_(replacer), path_(std::move(path)) {}

  bool kept(std::string_view old, std::string& error) override;
  bool changed(std::string_view old, std::string_view now, std::string& error) override;
  // Puts the new listing in place, when there is one (see NewVersion).
  bool commit(std::optional<std::string>& backup, std::string& error);
  bool written() const { return started_; }

 private:
  bool start(std::string& error);

  FileReplacer& replacer_;
  std::string path_;
  NewVersion version_;
  bool started_ = false;
  std::uint64_t unchanged_ = 0;  // bytes of the old listing before the first change
};

// Writes `content` as another file of `directory` that is found in any case
// as the import finds names (DESCRIPT.ION); `name` is its usual spelling,
// under which it is made. Replaced as a listing is, keeping `backups` old
// versions.
bool replaceDirectoryFile(const std::string& directory, std::string_view name, const std::string& content,
                          std::size_t backups, ReplacedListing& replaced, std::string& error);

}  // namespace tarvick::fsys_tool
