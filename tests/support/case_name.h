// Names for the cases of a parameterized test, so that ctest and a failure
// say which case it was instead of printing the parameter's bytes.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace tarvick::testing {

// A description as a test name: its letters and digits, each word begun
// with a capital ("worked example" gives "WorkedExample").
inline std::string caseName(std::string_view text) {
  std::string name;
  bool wordStart = true;
  for (char raw : text) {
    auto c = static_cast<unsigned char>(raw);
    if (std::isalnum(c) == 0) {
      wordStart = true;
      continue;
    }
    name.push_back(static_cast<char>(wordStart ? std::toupper(c) : c));
    wordStart = false;
  }
  return name.empty() ? "Unnamed" : name;
}

// The name generator for a table whose cases carry a `name`.
struct CaseNamer {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return caseName(info.param.name);
  }
};

}  // namespace tarvick::testing
