// Why fsys listing --in-place leaves a listing that is there as it is,
// although the filebase has something to change in it:
//
// - the parameter file's columns do not fit it (as fsys check finds): an
//   entry written again in them would run across the listing's own fields,
//   a counter into a size column, a description over a date;
// - it changed after the last import began: the filebase does not hold
//   that change, and the filebase's older text would be written over it.
//
// Each reason names the listing, what to do about it, and the option that
// writes the listing all the same.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "board/directory_search.h"
#include "board/settings.h"
#include "fsys/filebase_reader.h"
#include "listing/listing_edit.h"

namespace tarvick::fsys_tool {

// Empty when the columns of `settings` fit the listing at `path` in
// `directory` (whose area's download path is `downloadPath`); otherwise
// the reason. `stored` says whether the filebase holds a name there.
// `parameterFile` names the parameter file as the sysop knows it.
std::string layoutRefusal(const Settings& settings, const std::string& directory, const std::string& path,
                          const std::string& downloadPath,
                          const std::string& parameterFile, bool dryRun,
                          const std::function<bool(std::string_view)>& stored);
// The same, with the files of the directory as `search` finds them (it
// has entered the directory): for a caller that holds them already.
std::string layoutRefusal(const Settings& settings, DirectorySearch& search, const std::string& path,
                          const std::string& downloadPath, const std::string& parameterFile, bool dryRun,
                          const std::function<bool(std::string_view)>& stored);

// Empty when the listing at `path` was last changed before the last
// import into `reader`'s filebase began: that import read it as it is.
// Otherwise the reason, also when no import noted when it began.
std::string changeRefusal(const std::string& path, const fsys::FilebaseReader& reader, bool dryRun);

// An edit's output that writes nothing: whether the edit would change the
// listing is in its result.
class NoEditOutput : public ListingEditOutput {
 public:
  bool kept(std::string_view, std::string&) override { return true; }
  bool changed(std::string_view, std::string_view, std::string&) override { return true; }
};

}  // namespace tarvick::fsys_tool
