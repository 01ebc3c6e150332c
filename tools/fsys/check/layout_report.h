// fsys check's words for how a listing fits the parameter file's columns:
// the lines of an area that does not fit, with the parameter file lines
// that would, and the groups of areas one layout each would fit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "check/config_mistakes.h"
#include "check/layout_fit.h"

namespace tarvick::fsys_tool {

// The six parameter file lines of a layout, as they would stand in the
// file, each indented by `indent`; a value that differs from `now` says so
// after it, where the parameter file reader passes words over.
void writeLayoutLines(std::ostream& out, const Layout& layout, const Layout& now,
                      const std::string& indent);

// An area's lines, when it does not fit (nothing when it does): first one
// line with what the import would lose or cut, then each kind of misfit
// with its first lines, then the lines that fit and what the import would
// register under them. `parameterFile` names the file as the sysop knows it,
// `lines` where it sets each value.
void writeLayoutText(std::ostream& out, const LayoutReport& layout, const std::string& parameterFile,
                     const LayoutLines& lines);

// What the columns read wrong, in a few words for a line of its own: the
// first kind of misfit with its first line ("2 download counts are read
// wrong, line 1: reads 1 where there is no counter").
std::string layoutMisfitSummary(const LayoutReport& layout);

// The JSON object of an area's "layout".
nlohmann::ordered_json layoutJson(const LayoutReport& layout, const LayoutLines& lines);
// The six values by their keywords.
nlohmann::ordered_json layoutValuesJson(const Layout& layout);

// What the advice for the groups needs of each area: its name, whether
// the columns it is read in now fit it, and the parameter file of its
// PARAMS line (empty: it has none).
struct LayoutGroupAreas {
  std::function<std::string(std::int64_t)> label;
  std::function<bool(std::int64_t)> misfit;
  std::function<std::string(std::int64_t)> ownFile;
  std::function<Layout(std::int64_t)> now;  // the columns it is read in
};

// The PARAMS line that gives a group's misfit areas without a parameter
// file of their own one ("PARAMS area2.prm", named after the first), or
// nothing when the group has no such area.
std::optional<std::string> groupParamsFile(const LayoutGroups::Group& group, const LayoutGroupAreas& areas);

// After the areas, when their listings need columns of more than one kind
// and some area is read in columns that do not fit it: each layout with
// the areas it fits, and for the misfit ones the PARAMS line to add to
// their blocks in `areaFile` (or the lines to write in their own file).
// One parameter file for the board cannot read them all, and a second area
// file would number the areas anew.
void writeLayoutGroupsText(std::ostream& out, const LayoutGroups& groups, const LayoutGroupAreas& areas,
                           const std::string& areaFile);
nlohmann::ordered_json layoutGroupsJson(const LayoutGroups& groups, const LayoutGroupAreas& areas);

}  // namespace tarvick::fsys_tool
