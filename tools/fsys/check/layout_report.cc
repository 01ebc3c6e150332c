/*
 * Turns the measurements of LayoutFit and the groups of LayoutGroups into text for a terminal and
 * into JSON, without measuring anything itself. Both forms find the keyword behind a misfit
 * through the same table, indexed by the Misfit value, and use that index again for the keyword's
 * value and its line in the parameter file. For groups, both split the misfit areas by whether
 * they have a parameter file of their own and take the name of a new file from one function, so
 * text and JSON give the same advice. Text from the listing and file names pass through
 * terminalText or displayText before they are written.
 */
#include "check/layout_report.h"

#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

using Json = nlohmann::ordered_json;

// Indexed by the numeric value of Misfit, so the order must follow the enum. A name too many does
// not compile, but one too few leaves a null pointer at the end without an error. These are the
// "kind" values of the JSON, which its readers compare literally.
const char* const kMisfitNames[kMisfitKinds] = {
    "nameStartsElsewhere", "nameCut",         "nameTakesInMore",    "counterWrong",
    "counterTooShort",     "descriptionCut", "continuationUnread", "entryReadAsContinuation"};

// Zero takes the plural: "0 entries", "1 entry", "2 entries".
std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// The keyword behind each kind of misfit, by its index in kLayoutKeywords.
constexpr std::size_t kMisfitKeyword[kMisfitKinds] = {0, 1, 1, 2, 3, 4, 5, 5};

// What a kind of misfit is.
std::string misfitText(const MisfitCount& m) {
  // The phrases leave out the number, which the callers write in front, so each has to read on
  // from it: "1 name runs past the name field", "2 names run past the name field".
  bool one = m.count == 1;
  // There is no default, so a compiler that checks switches over enums can point out a new kind
  // without a phrase.
  switch (m.kind) {
    case Misfit::kNameStartsElsewhere:
      return one ? "name does not start in the name field's first column" : "names do not start in the name field's first column";
    case Misfit::kNameCut:
      return one ? "name runs past the name field" : "names run past the name field";
    case Misfit::kNameTakesInMore:
      return std::string(one ? "entry is" : "entries are") +
             " read as no file name: the name field takes in what follows the name";
    case Misfit::kCounterWrong:
      return one ? "download count is read wrong" : "download counts are read wrong";
    case Misfit::kCounterTooShort:
      return one ? "download count has more digits than the counter field reads"
                 : "download counts have more digits than the counter field reads";
    case Misfit::kDescriptionCut:
      return std::string(one ? "description does" : "descriptions do") +
             " not start at the description column: it falls inside a word, the name or the counter, or at a separator";
    case Misfit::kContinuationUnread:
      return one ? "continuation line is read as a line of its own, its text stored nowhere"
                 : "continuation lines are read as lines of their own, their text stored nowhere";
    case Misfit::kEntryReadAsContinuation:
      return one ? "entry is joined to the description above it as a continuation line"
                 : "entries are joined to the description above them as continuation lines";
  }
  // Reached only by a value outside the enumerators.
  return {};
}

// The keyword and its value as the parameter file sets it, with its line.
std::string misfitCause(const MisfitCount& m, const Layout& now, const LayoutLines& lines,
                        const std::string& file) {
  std::size_t k = kMisfitKeyword[static_cast<std::size_t>(m.kind)];
  std::int32_t value = layoutValue(now, k);
  if (lines[k] == 0)
    return value == 0 ? std::string("no ") + kLayoutKeywords[k] : std::string(kLayoutKeywords[k]) + " " + std::to_string(value);
  return std::string(kLayoutKeywords[k]) + " " + std::to_string(value) + ", " + file + " line " +
         std::to_string(lines[k]);
}

}  // namespace

// Writes all six keywords, including those that stay as they are, so that the block can be taken
// over as a whole. The values that change carry their present one in a note.
void writeLayoutLines(std::ostream& out, const Layout& layout, const Layout& now,
                      const std::string& indent) {
  for (std::size_t k = 0; k < kLayoutKeywords.size(); ++k) {
    std::string line = std::string(kLayoutKeywords[k]) + ' ' + std::to_string(layoutValue(layout, k));
    out << indent << line;
    // "FDESCSTART 20" has 13 characters and gets 7 blanks, so the notes line up 20 characters
    // after the indent. The size is tested before subtracting because the difference is unsigned
    // and would wrap around for a longer line.
    if (layoutValue(layout, k) != layoutValue(now, k)) {
      // Aligned after the longest line, "DLCOUNTERSTART 4094".
      out << std::string(line.size() < 20 ? 20 - line.size() : 1, ' ') << "(now "
          << layoutValue(now, k) << ')';
    }
    out << '\n';
  }
}

void writeLayoutText(std::ostream& out, const LayoutReport& r, const std::string& parameterFile,
                     const LayoutLines& lines) {
  // An area without a listing and one that fits both write nothing, so a caller need not test for
  // them first.
  if (!r.measured || r.fits) return;
  const std::string file = terminalText(parameterFile);
  // Here even the suggested layout loses or cuts entries. The counts in `lost` and `cut` cover
  // just the entries it reads whole, so they come on top of its own losses and are worded as
  // "more".
  if (!r.fixedColumnsReadAll) {
    out << "  no fixed columns read this listing whole (names ending at the first blank whatever their "
           "length, or descriptions in no common column): of its "
        << plural(r.entries, "entry", "entries") << " the best columns still lose " << r.suggestedLoses
        << " and cut " << r.suggestedCuts;
    if (r.lost || r.cut)
      out << "; the columns of " << file << " lose " << r.lost << " more and cut " << r.cut << " more";
  } else {
    // Counted against what the suggested layout registers, not against all entries.
    out << "  the columns of " << file << " do not fit this listing: " << r.lost << " of "
        << plural(r.registeredSuggested, "entry", "entries") << " lost and " << r.cut << " cut";
  }
  if (r.notUnderSuggested) out << " (" << r.notUnderSuggested << " registered now would not be)";
  out << '\n';
  for (const MisfitCount& m : r.misfits) {
    out << "    " << m.count << ' ' << misfitText(m) << " (" << misfitCause(m, r.current, lines, file) << "): ";
    for (std::size_t i = 0; i < m.examples.size(); ++i)
      out << (i ? ", " : "") << "line " << m.examples[i].line << ": " << terminalText(m.examples[i].text);
    // Just the first few examples are kept while all are counted, so the dots show that there are
    // more.
    if (m.count > m.examples.size()) out << ", …";
    out << '\n';
  }
  out << (r.fixedColumnsReadAll ? "  these lines of " + file + " fit it:\n" : std::string("  the best columns there are:\n"));
  writeLayoutLines(out, r.suggested, r.current, "    ");
  out << "  under them the import registers " << r.registeredSuggested << ", under " << file
      << " as it stands " << r.registeredNow << '\n';
}

std::string layoutMisfitSummary(const LayoutReport& r) {
  // Without a misfit to quote, the summary falls back on the totals.
  if (r.misfits.empty())
    return std::to_string(r.lost) + " of " + plural(r.registeredSuggested, "entry", "entries") + " lost and " +
           std::to_string(r.cut) + " cut";
  // The misfits stand in the order of the enum, so this is the earliest kind there, not the most
  // frequent one.
  const MisfitCount& m = r.misfits.front();
  std::string summary = std::to_string(m.count) + ' ' + misfitText(m);
  if (!m.examples.empty())
    summary += ", line " + std::to_string(m.examples.front().line) + ": " + terminalText(m.examples.front().text);
  return summary;
}

// The ordered JSON type keeps keys as they are inserted, so they appear in the order of
// kLayoutKeywords rather than by the alphabet.
Json layoutValuesJson(const Layout& layout) {
  Json values = Json::object();
  for (std::size_t k = 0; k < kLayoutKeywords.size(); ++k)
    values[kLayoutKeywords[k]] = layoutValue(layout, k);
  return values;
}

// Unlike the text, this is written for a listing that fits as well, with "fits" true and the
// counts filled in.
Json layoutJson(const LayoutReport& r, const LayoutLines& lines) {
  Json j;
  j["fits"] = r.fits;
  j["suggested"] = layoutValuesJson(r.suggested);
  j["registeredNow"] = r.registeredNow;
  j["registeredSuggested"] = r.registeredSuggested;
  j["entries"] = r.entries;
  j["lost"] = r.lost;
  j["cut"] = r.cut;
  j["notUnderSuggested"] = r.notUnderSuggested;
  j["fixedColumnsReadAll"] = r.fixedColumnsReadAll;
  j["suggestedLoses"] = r.suggestedLoses;
  j["suggestedCuts"] = r.suggestedCuts;
  // Made an array from the start: a default value would be written as null, not [], when there is
  // no misfit.
  Json misfits = Json::array();
  for (const MisfitCount& m : r.misfits) {
    Json examples = Json::array();
    // Each inner pair starts with a string, which is how the library tells an object from an array
    // in nested braces.
    for (const MisfitExample& e : m.examples) examples.push_back({{"line", e.line}, {"text", displayText(e.text)}});
    std::size_t k = kMisfitKeyword[static_cast<std::size_t>(m.kind)];
    // "parameterLine" is null, not 0, when the keyword has no line in the parameter file.
    misfits.push_back({{"kind", kMisfitNames[static_cast<std::size_t>(m.kind)]},
                       {"keyword", kLayoutKeywords[k]},
                       {"parameterLine", lines[k] ? Json(lines[k]) : Json(nullptr)},
                       {"count", m.count},
                       {"examples", examples}});
  }
  j["misfits"] = misfits;
  return j;
}

namespace {

// With `owned` true it keeps the misfit areas that have a parameter file of their own, with false
// those that have none; empty() is compared with the flag to serve both. Areas that are read right
// appear in neither list. The order of the group is kept, so the front is the first area that
// joined.
std::vector<std::int64_t> misfitAreas(const LayoutGroups::Group& group, const LayoutGroupAreas& areas, bool owned) {
  std::vector<std::int64_t> found;
  for (std::int64_t area : group.areas)
    if (areas.misfit(area) && areas.ownFile(area).empty() != owned) found.push_back(area);
  return found;
}

bool anyMisfit(const LayoutGroups& groups, const LayoutGroupAreas& areas) {
  for (const LayoutGroups::Group& g : groups.groups())
    for (std::int64_t area : g.areas)
      if (areas.misfit(area)) return true;
  return false;
}

std::string areaList(const std::vector<std::int64_t>& list, const LayoutGroupAreas& areas) {
  std::string text = list.size() == 1 ? "area " : "areas ";
  for (std::size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + areas.label(list[i]);
  return text;
}

}  // namespace

// One new file serves all areas of the group that need one, and is named after the first: for
// areas 7 and 12 it is area7.prm. Nothing is returned when no misfit area is without a file of its
// own.
std::optional<std::string> groupParamsFile(const LayoutGroups::Group& group, const LayoutGroupAreas& areas) {
  std::vector<std::int64_t> plain = misfitAreas(group, areas, false);
  if (plain.empty()) return std::nullopt;
  return "area" + std::to_string(plain.front()) + ".prm";
}

void writeLayoutGroupsText(std::ostream& out, const LayoutGroups& groups, const LayoutGroupAreas& areas,
                           const std::string& areaFile) {
  // A single group needs no PARAMS lines, since one parameter file can then serve all its areas,
  // and without a misfit there is nothing to change.
  if (groups.groups().size() < 2 || !anyMisfit(groups, areas)) return;
  out << "the areas' listings need " << groups.groups().size()
      << " different layouts; a PARAMS line in an area's block of " << terminalText(areaFile)
      << " gives it a parameter file of its own:\n";
  for (const LayoutGroups::Group& g : groups.groups()) {
    const std::vector<std::int64_t> plain = misfitAreas(g, areas, false);
    const std::vector<std::int64_t> owned = misfitAreas(g, areas, true);
    // Still written, so that the groups listed add up to the number in the heading.
    if (plain.empty() && owned.empty()) {
      out << "  " << areaList(g.areas, areas) << ": read right in the columns they are read in now\n";
      continue;
    }
    // One of the two holds an area here.
    const std::vector<std::int64_t>& named = plain.empty() ? owned : plain;
    // The "(now ...)" notes compare with the columns of this one area, also when several are
    // named.
    const std::int64_t first = named.front();
    if (!plain.empty()) {
      // The dereference is sound because `plain` is not empty, the same condition under which
      // groupParamsFile returns a name. The two tests must stay alike.
      const std::string file = *groupParamsFile(g, areas);
      out << "  " << areaList(plain, areas) << ": add the line PARAMS " << file
          << (plain.size() == 1 ? " to its block" : " to each block") << ", and write " << file;
      if (!owned.empty()) out << " (and " << areaList(owned, areas) << " their own parameter files)";
      out << " with these lines:\n";
    } else {
      out << "  " << areaList(owned, areas) << ": write these lines in ";
      // Each area may have a different file, so all of them are named and the same lines go into
      // each.
      for (std::size_t i = 0; i < owned.size(); ++i) out << (i ? ", " : "") << terminalText(areas.ownFile(owned[i]));
      out << ":\n";
    }
    writeLayoutLines(out, g.layout, areas.now(first), "    ");
  }
}

// Lists the groups even when there is one or none is misfit, where the text stays silent.
// "paramsLine" is null exactly when "paramsFor" is empty.
Json layoutGroupsJson(const LayoutGroups& groups, const LayoutGroupAreas& areas) {
  Json list = Json::array();
  for (const LayoutGroups::Group& g : groups.groups()) {
    std::optional<std::string> file = groupParamsFile(g, areas);
    list.push_back({{"suggested", layoutValuesJson(g.layout)},
                    {"areas", g.areas},
                    {"paramsLine", file ? Json("PARAMS " + *file) : Json(nullptr)},
                    {"paramsFor", misfitAreas(g, areas, false)},
                    {"ownFilesToChange", misfitAreas(g, areas, true)}});
  }
  return list;
}

}  // namespace tarvick::fsys_tool
