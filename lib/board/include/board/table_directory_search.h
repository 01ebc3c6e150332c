// A directory search over a table of files, for tests of the passes: the
// table maps a directory and an exact name to what the search reports.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "board/directory_search.h"

namespace tarvick {

class TableDirectorySearch : public DirectorySearch {
 public:
  void add(const std::string& directory, const std::string& name, FoundFile file) {
    files_[{directory, name}] = file;
  }
  void enterDirectory(const std::string& directory) override {
    current_ = directory;
    entered.push_back(directory);
    found_.clear();
  }
  bool prepareDirectory(const std::string& directory) override {
    prepared.push_back(directory);
    return prepared.size() < entered.size() + room;
  }
  std::optional<FoundFile> find(std::string_view name) override {
    looked.emplace_back(name);
    auto it = files_.find({current_, std::string(name)});
    if (it == files_.end()) return std::nullopt;
    foundBefore_ = !found_.insert(it->first.second).second;
    FoundFile found = it->second;
    found.name = it->first.second;
    return found;
  }
  bool foundBefore() const override { return foundBefore_; }
  void forEachRegularFile(const std::function<void(std::string_view name)>& visit) override {
    for (const auto& [key, file] : files_)
      if (key.first == current_) visit(key.second);
  }

  std::vector<std::string> entered;   // every directory entered, in order
  std::vector<std::string> prepared;  // every directory prepared, in order
  // How many directories beyond the first the search takes ahead of the
  // ones entered (none: one at a time).
  std::size_t room = 0;
  std::vector<std::string> looked;   // every name looked up, in order

 private:
  std::map<std::pair<std::string, std::string>, FoundFile> files_;
  std::string current_;
  std::set<std::string> found_;  // since current_ was entered
  bool foundBefore_ = false;
};

}  // namespace tarvick
