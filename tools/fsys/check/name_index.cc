#include "check/name_index.h"

#include <utility>

namespace tarvick::fsys_tool {

std::uint32_t NameIndex::hashOf(std::string_view name) {
  return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

std::size_t NameIndex::slotOf(std::string_view name, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const Slot& s = slots_[slot];
    if (s.number == kEmpty || (s.hash == hash && nameOf_(s.number) == name)) return slot;
  }
}

std::optional<std::uint32_t> NameIndex::find(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const Slot& s = slots_[slotOf(name, hashOf(name))];
  if (s.number == kEmpty) return std::nullopt;
  return s.number;
}

std::uint32_t NameIndex::add(std::string_view name, std::uint32_t number) {
  if (2 * (used_ + 1) > slots_.size()) grow();
  const std::uint32_t hash = hashOf(name);
  Slot& s = slots_[slotOf(name, hash)];
  if (s.number != kEmpty) return s.number;
  s = Slot{hash, number};
  ++used_;
  return number;
}

void NameIndex::grow() {
  std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size());
  old.swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.number == kEmpty) continue;
    std::size_t slot = s.hash & mask;
    while (slots_[slot].number != kEmpty) slot = (slot + 1) & mask;
    slots_[slot] = s;
  }
}

}  // namespace tarvick::fsys_tool
