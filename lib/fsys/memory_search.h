// When FSYSFINDEXACT answers from memory instead of the name index: the
// writer counts the searches in the area being searched and, once they are
// many enough to pay for it, reads the area's names into an AreaNames.
// Filebase owns one and tells it about every record it stores or changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "area_names.h"
#include "sqlite_handle.h"

namespace tarvick::fsys {

class MemorySearch {
 public:
  // The names a first import keeps of the areas it adds, at most, by
  // default: enough for a board of a hundred thousand files, whose searches
  // then need neither the index nor a load (which cost about a tenth of
  // such an import), and a bounded share of the memory of a larger one,
  // where only the first areas are kept.
  static constexpr std::size_t kKeptNamesBytes = std::size_t{8} << 20;

  explicit MemorySearch(std::size_t keptNamesBytes = kKeptNamesBytes) : keptLimit_(keptNamesBytes) {}

  // The filebase has no records yet: counting the inserts counts every
  // area, and no area needs a count query; and every record is one that
  // added() is told of, so the names of an area are kept from its first
  // record on (while they all fit the bound): its searches need no load.
  void startFromEmpty() {
    everyAreaCounted_ = true;
    keeping_ = true;
  }

  // Counts a search in `area`, and loads the area's names from `db` once
  // the searches there are many enough. SQLITE_OK, or the code of the
  // statement that failed (the connection's message says why).
  int countSearch(sqlite3* db, std::int32_t area);

  bool holds(std::int32_t area) const { return names_.holds(area); }
  // Whether every name of `area` is kept, so that its first search needs
  // no index either.
  bool keeps(std::int32_t area) const { return kept_.count(area) != 0; }
  // Lets the area held go, as a search in another area would.
  void letGo() {
    names_.clear();
    searchArea_.reset();
    searchesInArea_ = 0;
  }
  // The most recent record's id of `name` in the area held.
  std::optional<std::int64_t> find(std::string_view name) const { return names_.find(name); }

  // A new record was stored.
  void added(std::int64_t area, std::string_view name, std::int64_t id);
  // A stored record changed its name or area: what is held may be wrong.
  void forget();
  // Finalizes the statements, before the commit or the close.
  void finalize();

 private:
  // The area held, the searches since the area last changed, and the
  // number of records of each area counted so far (kept up to date by
  // added()).
  AreaNames names_;
  std::optional<std::int32_t> searchArea_;
  std::int64_t searchesInArea_ = 0;
  std::unordered_map<std::int64_t, std::int64_t> areaRecords_;
  bool everyAreaCounted_ = false;  // an area missing from areaRecords_ has no records
  // The areas whose every record added() was told of, with their names,
  // until they are searched; keeping_ while more may be kept.
  void keep(std::int64_t area, std::string_view name, std::int64_t id);
  void dropKept(std::unordered_map<std::int64_t, AreaNames>::iterator area);
  std::unordered_map<std::int64_t, AreaNames> kept_;
  std::size_t keptBytes_ = 0;
  std::size_t keptLimit_;
  bool keeping_ = false;
  Statement countArea_, scanArea_;  // prepared when first needed: they name files_by_area_name
};

}  // namespace tarvick::fsys
