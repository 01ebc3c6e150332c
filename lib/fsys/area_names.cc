#include "area_names.h"

#include <functional>
#include <new>
#include <utility>

namespace tarvick::fsys {

std::uint32_t AreaNames::hashOf(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

std::size_t AreaNames::slotOf(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& candidate = slots_[slot];
    if (candidate.entry == kEmpty) return slot;
    if (candidate.hash == hash && nameOf(entries_[candidate.entry]) == name) return slot;
  }
}

void AreaNames::grow() {
  std::vector<Slot> larger(slots_.empty() ? 64 : slots_.size() * 2);
  const std::size_t mask = larger.size() - 1;
  for (const Slot& slot : slots_) {
    if (slot.entry == kEmpty) continue;
    std::size_t at = slot.hash & mask;
    while (larger[at].entry != kEmpty) at = (at + 1) & mask;
    larger[at] = slot;
  }
  slots_.swap(larger);
}

void AreaNames::insert(std::string_view name, std::int64_t id) {
  // The buffer's offsets are 32 bits; an area beyond them is not held.
  if (names_.size() + name.size() > kEmpty || entries_.size() >= kEmpty / 2) throw std::bad_alloc();
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  const std::uint32_t hash = hashOf(name);
  Slot& slot = slots_[slotOf(name, hash)];
  if (slot.entry != kEmpty) {
    Entry& known = entries_[slot.entry];
    if (known.id < id) known.id = id;
    return;
  }
  entries_.push_back({static_cast<std::uint32_t>(names_.size()), static_cast<std::uint32_t>(name.size()), id});
  names_.append(name);
  slot = {hash, static_cast<std::uint32_t>(entries_.size() - 1)};
}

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
      insert(scan.columnBytes(0), scan.columnInt(1));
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

void AreaNames::start(std::int32_t area) {
  clear();
  area_ = area;
}

void AreaNames::clear() {
  area_.reset();
  // Swapped with empty ones: clear() would keep the memory of the largest
  // area for good.
  std::string().swap(names_);
  std::vector<Entry>().swap(entries_);
  std::vector<Slot>().swap(slots_);
}

std::optional<std::int64_t> AreaNames::find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& slot = slots_[slotOf(name, hashOf(name))];
  if (slot.entry == kEmpty) return std::nullopt;
  return entries_[slot.entry].id;
}

void AreaNames::add(std::string_view name, std::int64_t id) {
  try {
    insert(name, id);
  } catch (const std::bad_alloc&) {
    clear();  // searches go back to the index, which has the record
  }
}

}  // namespace tarvick::fsys
