#include "import/store_descriptions.h"

#include <string>

#include "config/text_reader.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/reflow.h"

namespace tarvick {

bool storeDescriptions(const Settings& settings, const AreaList& areas, FSYSHANDLE handle, std::FILE* out,
                       BeforeCommit beforeCommit) {
  std::fputs("\nget Filedescriptions ... ", out);
  // The listings are read again rather than kept from the registration
  // pass: the board's importer stored every record first and the
  // descriptions after, in this order of calls and messages, and a pass of
  // its own holds one line at a time instead of a whole board's text.
  TextReader reader(kListingLineCapacity);
  std::string line;
  std::int32_t areaNumber = 0;
  for (const AreaRecord& area : areas) {
    ++areaNumber;
    if (!openListing(area, reader)) {
      std::fprintf(out, "\nc`ant open files.bbs  in area %s", area.name.c_str());
      continue;
    }
    while (reader.readLine(line)) {
      std::string_view field = listingDescription(line, settings);
      std::string name = listingFileName(line, settings);
      if (FSYSFINDEXACT(handle, name.c_str(), areaNumber) != 0) continue;
      std::string description = reflowDescription(field);
      // Results ignored on purpose, as everywhere in the import: a failure
      // to store stays with the filebase and fails the FSYSCLOSE below.
      FSYSSETFILEDESCRIPTION(handle, description.c_str());
      FSYSSETFILERECORD(handle);
    }
    reader.close();
  }
  std::fflush(out);
  if (beforeCommit) beforeCommit();
  return FSYSCLOSE(handle) == 0;
}

}  // namespace tarvick
