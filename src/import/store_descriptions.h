// The second pass of the import: each registered file gets the description
// of its listing line, reflowed into lines; then the import is committed.
// With FDESCCONT set, the text of the continuation lines below a file's
// line joins its description before the reflow (import/continuation_lines.h);
// that is this pass's business alone, the registration pass never sees it.
#pragma once

#include <cstdio>

#include "board/area_list.h"
#include "board/parameter_file.h"
#include "board/settings.h"
#include "fsys/fsys.h"
#include "import/repeated_names.h"

namespace tarvick {

// Called once the pass has written out all its output, just before the
// commit starts; from then on the import may be stored.
using BeforeCommit = void (*)();

// Stores the descriptions and closes the filebase. Before closing it writes
// out what `out` holds pending (so that an output that fails, such as a
// closed pipe, ends the run while nothing is stored yet) and calls
// `beforeCommit` when given. False when the filebase could not store the
// import on closing.
// `repeated` names what the registration pass registered more than once
// in an area: with FDESCCONT each such record is found for its own line.
// `layouts` (when given) has the columns of the areas whose listings have
// their own, as the registration pass had them.
bool storeDescriptions(const Settings& settings, const AreaList& areas, FSYSHANDLE handle, std::FILE* out,
                       BeforeCommit beforeCommit = nullptr, const RepeatedNames* repeated = nullptr,
                       const AreaLayouts* layouts = nullptr);

}  // namespace tarvick
