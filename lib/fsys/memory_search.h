// When FSYSFINDEXACT answers from memory instead of the name index: the
// writer counts the searches in the area being searched and, once they are
// many enough to pay for it, reads the area's names into an AreaNames.
// Filebase owns one and tells it about every record it stores or changes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "area_names.h"
#include "sqlite_handle.h"

namespace tarvick::fsys {

class MemorySearch {
 public:
  // The filebase has no records yet: counting the inserts counts every
  // area, and no area needs a count query.
  void startFromEmpty() { everyAreaCounted_ = true; }

  // Counts a search in `area`, and loads the area's names from `db` once
  // the searches there are many enough. SQLITE_OK, or the code of the
  // statement that failed (the connection's message says why).
  int countSearch(sqlite3* db, std::int32_t area);

  bool holds(std::int32_t area) const { return names_.holds(area); }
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
  Statement countArea_, scanArea_;  // prepared when first needed: they name files_by_area_name
};

}  // namespace tarvick::fsys
