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

// How often a file is read and edited again when another program changed
// it while fsys edited it, before fsys leaves it as it is.
inline constexpr int kEditAttempts = 3;

// The name `wanted` has in `directory` in any case: the one the import
// finds (a regular file, or a link to one), else any other that is there
// at all (a symbolic link to a file that is gone, say), so that a name
// which cannot be read is refused rather than written over; nothing when
// the directory has none.
std::optional<std::string> existingInAnyCase(const std::string& directory, std::string_view wanted);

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
  // The listing as the editor read it (see NewVersion::basedOn).
  void basedOn(const std::optional<FileIdentity>& read) {
    read_ = read;
    based_ = true;
  }
  // Puts the new listing in place, when there is one (see NewVersion).
  bool commit(std::optional<std::string>& backup, std::string& error);
  bool outdated() const { return version_.outdated(); }
  bool written() const { return started_; }

 private:
  bool start(std::string& error);

  FileReplacer& replacer_;
  std::string path_;
  NewVersion version_;
  bool started_ = false;
  std::uint64_t unchanged_ = 0;  // bytes of the old listing before the first change
  bool based_ = false;
  std::optional<FileIdentity> read_;
};

// The listing at `path` edited (editListing) into its file: when another
// program changed it before the new one was in place (the board adding an
// upload's line), it is read and edited again, up to kEditAttempts times,
// so that nothing written in between is lost. False with `error` when it
// could not be done, or kept changing: the listing is then as it was.
bool editListingInPlace(FileReplacer& replacer, const std::string& path, ListingRecords& records,
                        const ListingEditOptions& options, ListingEditResult& result,
                        std::optional<std::string>& backup, std::string& error);

// Writes `content` as another file of a download directory (DESCRIPT.ION,
// `kind` in the messages) at `path`, made from the file as `read` (nothing:
// there was none), through the run's replacer. False with `error` when it
// could not be done; `outdated` then says whether the file had changed
// since it was read, so that it may be made again.
bool replaceDirectoryFile(FileReplacer& replacer, const std::string& path, std::string_view kind,
                          const std::string& content, const std::optional<FileIdentity>& read,
                          ReplacedListing& replaced, bool& outdated, std::string& error);

// What a refusal after kEditAttempts tries says about `path`.
std::string keptChanging(const std::string& path);

}  // namespace tarvick::fsys_tool
