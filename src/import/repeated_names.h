// The names that one area's listing registers more than once. A search by
// name finds only the newest of their records, so the description pass
// finds each of them for its own line (FSYSFINDADDED) instead: the record
// of every line gets that line's description with its continuation lines.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tarvick {

class RepeatedNames {
 public:
  // `name` was registered in the area of that index (from 0) for a file
  // registered before in the same area; the name of that earlier line may
  // be another (a pattern, another case), which costs only a search.
  void add(std::size_t area, std::string_view name) { names_[area].emplace(name); }
  bool contains(std::size_t area, std::string_view name) const {
    auto inArea = names_.find(area);
    return inArea != names_.end() && inArea->second.find(name) != inArea->second.end();
  }
  bool empty() const { return names_.empty(); }

 private:
  // Few: most listings name every file once.
  std::map<std::size_t, std::set<std::string, std::less<>>> names_;
};

}  // namespace tarvick
