// How fsys's help screens name the value an option takes.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace tarvick::fsys_tool {

// The parser names a value by its type and its check ("TEXT:{table,tsv}",
// "INT in [0 - 100000]"); a person reads "--format FORMAT" better, with the
// values in the option's own text. The name given with type_name() is
// kept; a type alone becomes the option's long name in capitals.
std::string readableValueName(const CLI::Option& option);
// The fixed values an option takes, as its check lists them ("table, tsv"),
// or empty. The help ends the option's text with "(values: table, tsv)",
// which the bash completion reads.
std::string valueList(const CLI::Option& option);

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
};

}  // namespace tarvick::fsys_tool
