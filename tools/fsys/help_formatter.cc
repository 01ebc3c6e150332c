/*
 * Turns the type text that CLI11 composes for an option into what a help line shows. The two
 * overrides share that text: make_option_opts takes the value's name from its front, and
 * make_option_desc takes the allowed values from the braces behind it.
 */
#include "help_formatter.h"

#include <cctype>
#include <string_view>

namespace tarvick::fsys_tool {
namespace {

bool isBareType(std::string_view name) {
  return name == "TEXT" || name == "INT" || name == "UINT" || name == "FLOAT" || name == "NUMBER";
}

}  // namespace

std::string readableValueName(const CLI::Option& option) {
  std::string name = option.get_type_name();
  // A flag, or a positional named by its own name in the line already.
  if (name.empty()) return {};
  // What the checks added stands after the first colon or blank.
  if (std::size_t end = name.find_first_of(": "); end != std::string::npos) name.resize(end);
  // "TEXT:{table,tsv}" has been cut to "TEXT" here, which says nothing to a reader, so it falls
  // through to the long name.
  if (!name.empty() && !isBareType(name)) return name;
  if (!option.nonpositional()) return {};
  std::string longName = option.get_lnames().empty() ? option.get_name() : option.get_lnames().front();
  std::string upper;
  // "max-size" becomes "MAX_SIZE"; the cast is needed because toupper is undefined for negative
  // char values.
  for (char c : longName) upper.push_back(c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return upper;
}

std::string valueList(const CLI::Option& option) {
  const std::string type = option.get_type_name();
  std::size_t open = type.find(":{");
  if (open == std::string::npos) return {};
  std::size_t close = type.find('}', open);
  if (close == std::string::npos) return {};
  std::string list;
  // For "TEXT:{table,tsv}" open is 4, so the copy starts at 6, past both ":{", and stops before
  // the brace.
  for (char c : type.substr(open + 2, close - open - 2)) {
    if (c == ',') {
      list += ", ";
    } else {
      list.push_back(c);
    }
  }
  return list;
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  std::string text = CLI::Formatter::make_option_desc(option);
  std::string values = valueList(*option);
  if (!values.empty()) text += " (values: " + values + ")";
  return text;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  // A type size of 0 marks a flag, which takes no value.
  if (option->get_type_size() == 0) return {};
  std::string name = readableValueName(*option);
  if (name.empty()) return {};
  std::string opts = " " + name;
  if (option->get_expected_max() == CLI::detail::expected_max_vector_size) opts += " ...";
  if (option->get_required()) opts += " " + get_label("REQUIRED");
  return opts;
}

}  // namespace tarvick::fsys_tool
