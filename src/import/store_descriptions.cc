#include "import/store_descriptions.h"

#include <optional>
#include <string>

#include "config/text_reader.h"
#include "import/continuation_lines.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/reflow.h"

namespace tarvick {
namespace {

// One listing. The description of the file found last is stored once the
// next line shows that it does not continue it. Without FDESCCONT no line
// continues one, so each description is stored before the next line is
// looked up: the filebase gets the calls in the order it always got them.
void describeListing(TextReader& reader, const Settings& settings, std::int32_t areaNumber,
                     FSYSHANDLE handle) {
  ContinuationRuns runs(settings.descriptionContinuationColumn);
  std::optional<std::string> field;
  auto store = [&] {
    if (!field) return;
    std::string description = reflowDescription(*field);
    FSYSSETFILEDESCRIPTION(handle, description.c_str());
    FSYSSETFILERECORD(handle);
    field.reset();
  };
  std::string line;
  while (reader.readLine(line)) {
    if (std::optional<std::string_view> text = runs.continues(line)) {
      appendContinuation(*field, *text);
      continue;
    }
    store();
    std::string name = listingFileName(line, settings);
    bool found = FSYSFINDEXACT(handle, name.c_str(), areaNumber) == 0;
    runs.lookedUp(found);
    if (found) field.emplace(listingDescription(line, settings));
  }
  store();
}

}  // namespace

bool storeDescriptions(const Settings& settings, const AreaList& areas, FSYSHANDLE handle, std::FILE* out,
                       BeforeCommit beforeCommit) {
  std::fputs("\nget Filedescriptions ... ", out);
  // The listings are read again rather than kept from the registration
  // pass: the board's importer stored every record first and the
  // descriptions after, in this order of calls and messages, and a pass of
  // its own holds one line at a time instead of a whole board's text.
  TextReader reader(kListingLineCapacity);
  std::int32_t areaNumber = 0;
  for (const AreaRecord& area : areas) {
    ++areaNumber;
    if (!openListing(area, reader)) {
      std::fprintf(out, "\nc`ant open files.bbs  in area %s", area.name.c_str());
      continue;
    }
    describeListing(reader, settings, areaNumber, handle);
    reader.close();
  }
  std::fflush(out);
  if (beforeCommit) beforeCommit();
  return FSYSCLOSE(handle) == 0;
}

}  // namespace tarvick
