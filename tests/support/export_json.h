// Comparing two exports (fsys export --format json) of which only some
// files' descriptions may differ.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <initializer_list>

namespace tarvick::testing {

// The export with the descriptions of the files at `indices` taken out.
inline nlohmann::json withoutDescriptions(nlohmann::json exported, std::initializer_list<std::size_t> indices) {
  for (std::size_t index : indices) exported["files"][index].erase("description");
  return exported;
}

}  // namespace tarvick::testing
