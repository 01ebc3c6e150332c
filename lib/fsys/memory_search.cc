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
    if (auto known = kept_.find(area); known != kept_.end()) {
      keptBytes_ -= known->second.bytes();
      names_ = std::move(known->second);
      kept_.erase(known);
      return SQLITE_OK;
    }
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
  // keep() reads the area's count as it was before this record.
  if (names_.holds(area))
    names_.add(name, id);
  else if (keeping_ || !kept_.empty())
    keep(area, name, id);
  if (everyAreaCounted_)
    ++areaRecords_[area];
  else if (auto known = areaRecords_.find(area); known != areaRecords_.end())
    ++known->second;
}

void MemorySearch::keep(std::int64_t area, std::string_view name, std::int64_t id) {
  auto known = kept_.find(area);
  if (!keeping_) {
    // A record added after keeping stopped: that area is not whole.
    if (known != kept_.end()) dropKept(known);
    return;
  }
  if (known == kept_.end()) {
    // Only from the area's first record on is it whole: one searched (and
    // let go) or dropped before has records that are not kept.
    auto counted = areaRecords_.find(area);
    if (!everyAreaCounted_ || (counted != areaRecords_.end() && counted->second > 0)) return;
    known = kept_.emplace(area, AreaNames{}).first;
    known->second.start(static_cast<std::int32_t>(area));
  }
  AreaNames& names = known->second;
  keptBytes_ -= names.bytes();
  names.add(name, id);
  keptBytes_ += names.bytes();
  // Out of memory (add() let the names go) or past the bound: the area is
  // not whole, and no more are kept.
  if (!names.holds(area) || keptBytes_ > keptLimit_) {
    dropKept(known);
    keeping_ = false;
  }
}

void MemorySearch::dropKept(std::unordered_map<std::int64_t, AreaNames>::iterator area) {
  keptBytes_ -= area->second.bytes();
  kept_.erase(area);
}

void MemorySearch::forget() {
  kept_.clear();
  keptBytes_ = 0;
  keeping_ = false;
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
