// fsys listing --format descript-ion [--in-place] [AREA]: each area's
// descriptions as the DESCRIPT.ION that file managers read beside the
// files, written from the filebase into the one already there (its other
// lines kept; descript_ion.h says how).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tarvick::fsys_tool {

struct Invocation;

struct DescriptIonListingOptions {
  bool inPlace = false;
  std::string out;                  // empty: standard output
  std::optional<std::string> area;  // AREA
  bool dryRun = false;               // with inPlace: say what would be written, write nothing
  std::size_t backups = 3;           // old versions kept, as for FILES.BBS
};

// The run; its exit code (0, 1, 2 for bad usage, 3 when a name could not
// be written).
int runDescriptIonListing(Invocation& invocation, const DescriptIonListingOptions& options);

}  // namespace tarvick::fsys_tool
