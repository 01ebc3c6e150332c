// fsys check's word on code pages: the one an area's texts are read in
// (its CODEPAGE line, --codepage, or CP437), the one its listing's bytes
// look like (code_page_guess.h), and the line to add when they differ; and
// each CODEPAGE line that names no code page fsys knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "board_config.h"
#include "check/config_mistakes.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {

struct CodePageCheck {
  const CodePage* set = nullptr;
  const CodePage* guess = nullptr;  // null: plain ASCII, or bytes that cannot decide
  // The best of the other readings, and whether it scores about as well
  // as the guess (it is named then).
  const CodePage* runnerUp = nullptr;
  bool close = false;
  bool differs() const { return guess != nullptr && guess != set; }
};

// Reads the listing at `listing` (none when empty) as an import reads it.
CodePageCheck checkCodePage(const BoardConfig& config, std::int64_t area, const std::string& listing);

// "  the listing reads as cp866, not as cp437 ...: add the line
// CODEPAGE cp866 ...", or nothing when the guess does not differ.
std::string codePageText(const CodePageCheck& check, const BoardConfig& config);
// {"set": "cp437", "guess": "cp866"}; guess null when there is none.
nlohmann::ordered_json codePageJson(const CodePageCheck& check);

// One finding for each CODEPAGE line whose code page fsys does not know.
std::vector<ConfigMistake> codePageMistakes(const BoardConfig& config);

}  // namespace tarvick::fsys_tool
