// The file names of one area, each with the id of its most recent record,
// held in memory while an import searches that area again and again: the
// description pass looks up every file of an area in turn. From memory a
// search is one hash lookup; from the name index it is a statement run and
// a walk down the B-tree, the largest share of that pass. Only one area is
// held at a time, so memory follows the largest area, not the filebase.
#ifndef TARVICK_FSYS_AREA_NAMES_H
#define TARVICK_FSYS_AREA_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "sqlite_handle.h"

namespace tarvick::fsys {

class AreaNames {
 public:
  // Replaces what is held by the names of `area`, read from `scan`: a
  // statement yielding (name, id) rows of the area given as its parameter
  // 1. Returns SQLITE_DONE when the area is held; any other code leaves
  // nothing held (an SQLite error, or SQLITE_NOMEM when memory ran out,
  // in which case the searches simply go on through the index).
  int load(Statement& scan, std::int32_t area);
  void clear();

  bool holds(std::int64_t area) const { return area_ && *area_ == area; }
  // The most recent record's id of `name` in the area held.
  std::optional<std::int64_t> find(std::string_view name) const;
  // A record stored after the load, in the area held: it is the most recent
  // of its name.
  void add(std::string_view name, std::int64_t id);

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::optional<std::int32_t> area_;
  std::unordered_map<std::string, std::int64_t, Hash, std::equal_to<>> ids_;
};

}  // namespace tarvick::fsys

#endif
