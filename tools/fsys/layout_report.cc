/*
 * Turns a finished LayoutReport, or the grouping of areas by layout, into terminal text or JSON;
 * it decides nothing about the listing itself and keeps no state between calls. The text path goes
 * from the summary to the misfits and then to writeLayoutLines(), which prints the suggested
 * keywords beside the current values. The JSON path carries the same counts and passes each layout
 * through layoutValuesJson(). Both walk kLayoutKeywords by index with layoutValue(), so a keyword
 * added there appears in both.
 */
#include "layout_report.h"

#include "display_text.h"

namespace tarvick::fsys_tool {
namespace {

using Json = nlohmann::ordered_json;

// layoutJson() indexes this by the numeric value of Misfit, so the names must stand in the order
// of the enumerators. With a name too few the last entry would be a null pointer. The strings go
// out as "kind" in the JSON, so a renamed one changes what its readers see.
const char* const kMisfitNames[kMisfitKinds] = {
    "nameStartsElsewhere", "nameCut",         "nameTakesInMore",    "counterWrong",
    "counterTooShort",     "descriptionCut", "continuationUnread", "entryReadAsContinuation"};

// Only exactly 1 takes the singular: 0 gives "0 entries".
std::string plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

// What a kind of misfit is, with the value of the keyword behind it.
std::string misfitHeading(const MisfitCount& m, const Layout& now) {
  auto value = [](std::int32_t v) { return std::to_string(v); };
  // The caller prints the count before the heading, so only the verb and noun have to agree with
  // it here.
  bool one = m.count == 1;
  switch (m.kind) {
    case Misfit::kNameStartsElsewhere:
      return std::string(one ? "name does" : "names do") + " not start in column " +
             value(now.fileNameStart) + " (FILENAMESTART)";
    case Misfit::kNameCut:
      return std::string(one ? "name runs" : "names run") + " past the name field (FILENAMELEN " +
             value(now.fileNameLength) + ")";
    case Misfit::kNameTakesInMore:
      return std::string(one ? "entry is" : "entries are") +
             " read as no file name: the name field (FILENAMELEN " + value(now.fileNameLength) +
             ") takes in what follows the name";
    case Misfit::kCounterWrong:
      return std::string(one ? "download count is" : "download counts are") +
             " read wrong (DLCOUNTERSTART " + value(now.downloadCounterStart) + ")";
    case Misfit::kCounterTooShort:
      return std::string(one ? "download count has" : "download counts have") +
             " more digits than DLCOUNTERLEN " + value(now.downloadCounterLength) + " reads";
    case Misfit::kDescriptionCut:
      return std::string(one ? "description does" : "descriptions do") + " not start at FDESCSTART " +
             value(now.fileDescriptionStart) + " (it falls inside a word, the name or the counter)";
    // A continuation column of 0 or less means that the keyword is not in force: 0 gives "(no
    // FDESCCONT)", 20 gives "(FDESCCONT 20)".
    case Misfit::kContinuationUnread:
      return std::string(one ? "continuation line is read as a line of its own ("
                             : "continuation lines are read as lines of their own (") +
             (now.descriptionContinuationColumn > 0 ? "FDESCCONT " + value(now.descriptionContinuationColumn)
                                                   : std::string("no FDESCCONT")) +
             "): their text is stored nowhere";
    case Misfit::kEntryReadAsContinuation:
      return std::string(one ? "entry is" : "entries are") +
             " joined to the description above as continuation lines (FDESCCONT " +
             value(now.descriptionContinuationColumn) + ")";
  }
  // Reached only by a kind that no case names; its line would then show the count and the examples
  // without a heading.
  return {};
}

}  // namespace

// `now` serves only for comparison: a keyword whose value is the same in both layouts is printed
// without a note.
void writeLayoutLines(std::ostream& out, const Layout& layout, const Layout& now,
                      const std::string& indent) {
  for (std::size_t k = 0; k < kLayoutKeywords.size(); ++k) {
    std::string line = std::string(kLayoutKeywords[k]) + ' ' + std::to_string(layoutValue(layout, k));
    out << indent << line;
    // A line of 14 characters such as "FILENAMELEN 12" gets 6 blanks, so its note starts 20
    // characters after the indent. The test on the size keeps the unsigned subtraction from
    // wrapping; a line of 20 or more gets a single blank.
    if (layoutValue(layout, k) != layoutValue(now, k)) {
      // Aligned after the longest line, "DLCOUNTERSTART 4094".
      out << std::string(line.size() < 20 ? 20 - line.size() : 1, ' ') << "(now "
          << layoutValue(now, k) << ')';
    }
    out << '\n';
  }
}

void writeLayoutText(std::ostream& out, const LayoutReport& r, const std::string& parameterFile) {
  // A report that was never measured prints nothing, just like one that fits. layoutJson() has no
  // such guard and writes whatever the report holds.
  if (!r.measured || r.fits) return;
  const std::string file = terminalText(parameterFile);
  // The total is what the suggested layout registers, not r.entries. The other branch is for a
  // listing that does not fit although nothing counts as lost or cut.
  if (r.lost || r.cut) {
    out << "  the columns of " << file << " do not fit this listing: " << r.lost << " of "
        << plural(r.registeredSuggested, "entry", "entries") << " lost and " << r.cut << " cut";
    // Entries that the current columns do register and the suggested ones would not, so that a
    // suggestion with a price is not shown as pure gain.
    if (r.notUnderSuggested) out << " (" << r.notUnderSuggested << " registered now would not be)";
    out << '\n';
  } else {
    out << "  no fixed columns read this listing whole: names of differing lengths or starting "
           "columns, or descriptions in no common column\n";
  }
  for (const MisfitCount& m : r.misfits) {
    out << "    " << m.count << ' ' << misfitHeading(m, r.current) << ": ";
    for (std::size_t i = 0; i < m.examples.size(); ++i)
      out << (i ? ", " : "") << "line " << m.examples[i].line << ": " << terminalText(m.examples[i].text);
    // The report may hold fewer examples than it counted: a count of 5 with 3 examples ends in the
    // ellipsis.
    if (m.count > m.examples.size()) out << ", …";
    out << '\n';
  }
  // Here the suggestion is only the best available. Losing 2 and cutting 3 reads "lose 2 entries
  // and cut 3:", losing none reads "cut 3:".
  if (!r.fixedColumnsReadAll) {
    out << "  no fixed columns read every entry whole; the best of them still "
        << (r.suggestedLoses ? "lose " + plural(r.suggestedLoses, "entry", "entries") + " and cut "
                             : std::string("cut "))
        << r.suggestedCuts << ':' << '\n';
  } else {
    out << "  these lines of " << file << " fit it:\n";
  }
  writeLayoutLines(out, r.suggested, r.current, "    ");
  out << "  under them the import registers " << r.registeredSuggested << ", under " << file
      << " as it stands " << r.registeredNow << '\n';
}

// ordered_json keeps the order of insertion, so the keys come out in the order of kLayoutKeywords.
Json layoutValuesJson(const Layout& layout) {
  Json values = Json::object();
  for (std::size_t k = 0; k < kLayoutKeywords.size(); ++k)
    values[kLayoutKeywords[k]] = layoutValue(layout, k);
  return values;
}

Json layoutJson(const LayoutReport& r) {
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
  Json misfits = Json::array();
  for (const MisfitCount& m : r.misfits) {
    Json lines = Json::array();
    // Each inner pair starts with a string, which makes the library build an object from the
    // braces rather than an array. It throws when it dumps a string that is not UTF-8, so the
    // listing's text goes through displayText() first.
    for (const MisfitExample& e : m.examples) lines.push_back({{"line", e.line}, {"text", displayText(e.text)}});
    misfits.push_back({{"kind", kMisfitNames[static_cast<std::size_t>(m.kind)]},
                       {"count", m.count},
                       {"examples", lines}});
  }
  j["misfits"] = misfits;
  return j;
}

// With fewer than two groups there is nothing to tell apart, so nothing is printed.
void writeLayoutGroupsText(std::ostream& out, const LayoutGroups& groups, const Layout& now,
                           const std::function<std::string(std::int64_t)>& label) {
  if (groups.groups().size() < 2) return;
  out << "the areas' listings need " << groups.groups().size()
      << " different layouts, one parameter file each (tarvick -c FILE):\n";
  for (const LayoutGroups::Group& g : groups.groups()) {
    out << "  " << (g.areas.size() == 1 ? "area " : "areas ");
    for (std::size_t i = 0; i < g.areas.size(); ++i) out << (i ? ", " : "") << label(g.areas[i]);
    out << ":\n";
    writeLayoutLines(out, g.layout, now, "    ");
  }
}

// Lists the groups however few they are. Starting from Json::array() makes no groups come out as
// [] and not as null.
Json layoutGroupsJson(const LayoutGroups& groups) {
  Json list = Json::array();
  for (const LayoutGroups::Group& g : groups.groups())
    list.push_back({{"suggested", layoutValuesJson(g.layout)}, {"areas", g.areas}});
  return list;
}

}  // namespace tarvick::fsys_tool
