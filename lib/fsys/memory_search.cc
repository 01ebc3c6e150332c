#include "memory_search.h"

#include <limits>

#include "statements.h"

namespace tarvick::fsys {
namespace {

// After this many searches in a row in one area, and once those searches
// number at least a sixteenth of the area's records. Loading an area costs
// about a quarter of an index search per record (callgrind), so however
// the searches hop between areas, loading costs at most about four index
// searches per search made, never more as the filebase grows; a caller
// that looks up a whole area, as the description pass does, has all but
// the first sixteenth answered from memory.
constexpr std::int64_t kSearchesBeforeLoading = 32;
constexpr std::int64_t kRecordsPerSearchToLoad = 16;

}  // namespace

int MemorySearch::countSearch(sqlite3* db, std::int32_t area) {
  if (searchArea_ != area) {
    // Held only while searched: the pass has moved on to another area.
    names_.clear();
    searchArea_ = area;
    searchesInArea_ = 0;
  }
  if (++searchesInArea_ < kSearchesBeforeLoading) return SQLITE_OK;
  auto known = areaRecords_.find(area);
  if (known == areaRecords_.end() && everyAreaCounted_) known = areaRecords_.emplace(area, 0).first;
  if (known == areaRecords_.end()) {
    if (!countArea_)
      if (int rc = countArea_.prepare(db, kCountAreaSql, true); rc != SQLITE_OK) return rc;
    ResetGuard guard(countArea_);
    countArea_.bindInt(1, area);
    if (int rc = countArea_.step(); rc != SQLITE_ROW) return rc;
    known = areaRecords_.emplace(area, countArea_.columnInt(0)).first;
  }
  if (searchesInArea_ * kRecordsPerSearchToLoad < known->second) return SQLITE_OK;
  if (!scanArea_)
    if (int rc = scanArea_.prepare(db, kScanAreaSql, true); rc != SQLITE_OK) return rc;
  int rc = names_.load(scanArea_, area);
  if (rc == SQLITE_NOMEM) {
    // Not enough memory to hold the area: the index still answers.
    searchesInArea_ = std::numeric_limits<std::int64_t>::min();
    return SQLITE_OK;
  }
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

void MemorySearch::added(std::int64_t area, std::string_view name, std::int64_t id) {
  if (names_.holds(area)) names_.add(name, id);
  if (everyAreaCounted_)
    ++areaRecords_[area];
  else if (auto known = areaRecords_.find(area); known != areaRecords_.end())
    ++known->second;
}

void MemorySearch::forget() {
  names_.clear();
  areaRecords_.clear();
  everyAreaCounted_ = false;
  searchArea_.reset();
  searchesInArea_ = 0;
}

void MemorySearch::finalize() {
  countArea_.finalize();
  scanArea_.finalize();
}

}  // namespace tarvick::fsys
