// The file names of one area, each with the id of its most recent record,
// held in memory while an import searches that area again and again: the
// description pass looks up every file of an area in turn. From memory a
// search is one hash lookup; from the name index it is a statement run and
// a walk down the B-tree, the largest share of that pass. The writer holds
// one area at a time, and the names of the areas a first import adds while
// they fit a bound (memory_search.h): memory follows the largest area, not
// the filebase.
#ifndef TARVICK_FSYS_AREA_NAMES_H
#define TARVICK_FSYS_AREA_NAMES_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  // Holds `area` with no names yet: its records are add()ed as they are
  // stored.
  void start(std::int32_t area);
  void clear();
  // The memory held, in bytes.
  std::size_t bytes() const {
    return names_.capacity() + entries_.capacity() * sizeof(Entry) + slots_.capacity() * sizeof(Slot);
  }

  bool holds(std::int64_t area) const { return area_ && *area_ == area; }
  // The most recent record's id of `name` in the area held.
  std::optional<std::int64_t> find(std::string_view name) const;
  // A record stored after the load, in the area held: it is the most recent
  // of its name.
  void add(std::string_view name, std::int64_t id);

 private:
  // Every name once, in one buffer, with the highest id of its records.
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::int64_t id = 0;
  };
  // Open addressing with linear probing in a power of two of slots, at
  // most half of them used: a node-based map cost a chain of cache misses
  // per search, the largest share of the description pass's own time.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = kEmpty;
  };
  static std::uint32_t hashOf(std::string_view name);
  std::string_view nameOf(const Entry& entry) const { return {names_.data() + entry.offset, entry.length}; }
  // The slot of `name`, or the empty slot where it would go.
  std::size_t slotOf(std::string_view name, std::uint32_t hash) const;
  // Adds `name` or raises its id; throws std::bad_alloc when out of memory.
  void insert(std::string_view name, std::int64_t id);
  void grow();

  std::optional<std::int32_t> area_;
  std::string names_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
};

}  // namespace tarvick::fsys

#endif
