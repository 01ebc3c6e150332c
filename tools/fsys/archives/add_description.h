// Where fsys add takes a new record's description from, and how it makes
// it the text an import would store: the sources in the order the sysop
// gives them, the first that has a text winning, the text reflowed as the
// import reflows a listing's description field.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvick::fsys_tool {

class BoundedArchiveReader;
class CodePage;
class DescriptIon;

enum class DescriptionSource { kDiz, kDescriptIon };

// "diz,descript-ion", "descript-ion", "none", ...: the sources in order,
// or nothing with `why` for a list that names an unknown source, one twice,
// or none beside another. "none" is the empty list.
std::optional<std::vector<DescriptionSource>> parseDescriptionSources(std::string_view list, std::string& why);

// A text as the import stores it when a listing line carries it as its
// description: its lines joined by blanks, at most the import's 3999
// characters of field, reflowed. fsys listing writes the stored text back
// as those words, so the next import of the listing stores it unchanged.
std::string importedDescription(std::string_view text);

struct FoundDescription {
  std::optional<DescriptionSource> source;  // none: no source had a text
  std::string text;                         // reflowed (importedDescription)
  std::string said;                         // where it came from, or why there is none, for the report
};

// The description of the file `name` at `path`, from the first of
// `sources` that has one: the archive's FILE_ID.DIZ or DESC.SDI as fsys diz
// reads it, or the file's line in `descriptIon`.
// `page` is the area's code page, into which a UTF-8 DESCRIPT.ION is
// converted (DescriptIon::inCodePage).
FoundDescription findDescription(const std::vector<DescriptionSource>& sources, const std::string& path,
                                 const std::string& name, const DescriptIon& descriptIon, const CodePage& page,
                                 BoundedArchiveReader& archives);

}  // namespace tarvick::fsys_tool
