#include "check/name_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tarvick::fsys_tool {

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Eight bytes of a name with their ASCII capitals made small, all at once:
// a byte below 0x80 from 'A' to 'Z' gets the 0x20 bit.
std::uint64_t foldedWord(std::uint64_t w) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t low = w & (0x7F * kOnes);
  const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;      // the high bit: at least 'A'
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;  // the high bit: beyond 'Z'
  const std::uint64_t capital = fromA & ~pastZ & ~w & (0x80 * kOnes);
  return w | (capital >> 2);
}

}  // namespace

std::uint32_t NameIndex::hashOf(std::string_view name) {
  // The folded bytes eight at a time (a name is short, and no copy is
  // made), mixed at the end so that the low bits that choose the slot
  // depend on every bit of the name.
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ name.size();
  auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ foldedWord(word)) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  };
  std::size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + at, 8);
    mix(word);
  }
  if (at < name.size()) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; at + i < name.size(); ++i)
      word |= std::uint64_t{static_cast<unsigned char>(name[at + i])} << (8 * i);
    mix(word);
  }
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  hash ^= hash >> 33;
  return static_cast<std::uint32_t>(hash);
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

std::optional<std::uint32_t> NameIndex::findAnyCase(std::string_view name) const {
  if (slots_.empty()) return std::nullopt;
  const std::uint32_t hash = hashOf(name);
  const std::size_t mask = slots_.size() - 1;
  std::optional<std::uint32_t> lowest;
  for (std::size_t slot = hash & mask; slots_[slot].number != kEmpty; slot = (slot + 1) & mask) {
    const Slot& s = slots_[slot];
    if (s.hash != hash || (lowest && *lowest < s.number)) continue;
    const std::string_view other = nameOf_(s.number);
    if (other.size() == name.size() &&
        std::equal(other.begin(), other.end(), name.begin(), [](char a, char b) { return lowered(a) == lowered(b); }))
      lowest = s.number;
  }
  return lowest;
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
