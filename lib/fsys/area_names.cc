#include "area_names.h"

#include <new>
#include <utility>

namespace tarvick::fsys {

int AreaNames::load(Statement& scan, std::int32_t area) {
  clear();
  ResetGuard guard(scan);
  scan.bindInt(1, area);
  int rc;
  try {
    while ((rc = scan.step()) == SQLITE_ROW) {
      // Names are stored as BLOBs, and a search binds one: a name stored
      // as text would never match it.
      if (!scan.isBlob(0)) continue;
      std::string name = scan.columnBytes(0);
      const std::int64_t id = scan.columnInt(1);
      auto [it, added] = ids_.try_emplace(std::move(name), id);
      if (!added && it->second < id) it->second = id;
    }
  } catch (const std::bad_alloc&) {
    rc = SQLITE_NOMEM;
  }
  if (rc != SQLITE_DONE) {
    clear();
    return rc;
  }
  area_ = area;
  return rc;
}

void AreaNames::clear() {
  area_.reset();
  // Swapped with an empty map: the map's own clear() would keep the bucket
  // array of the largest area for good.
  std::unordered_map<std::string, std::int64_t, Hash, std::equal_to<>>().swap(ids_);
}

std::optional<std::int64_t> AreaNames::find(std::string_view name) const {
  auto it = ids_.find(name);
  if (it == ids_.end()) return std::nullopt;
  return it->second;
}

void AreaNames::add(std::string_view name, std::int64_t id) {
  try {
    auto [it, added] = ids_.try_emplace(std::string(name), id);
    if (!added && it->second < id) it->second = id;
  } catch (const std::bad_alloc&) {
    clear();  // searches go back to the index, which has the record
  }
}

}  // namespace tarvick::fsys
