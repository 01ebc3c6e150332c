// A hash index of names that are held elsewhere, by their numbers: an
// open-addressing table of (hash, number) pairs, at most half full. The
// caller keeps the names (in an arena of its own, or as views into a
// directory search) and tells the index how to read number i back, so
// that a name costs eight bytes of table twice over and no node of its
// own: a node-based set of an area of 200,000 names took more memory than
// the names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvick::fsys_tool {

class NameIndex {
 public:
  // The text of the name numbered so.
  using NameOf = std::function<std::string_view(std::uint32_t)>;

  explicit NameIndex(NameOf nameOf) : nameOf_(std::move(nameOf)) {}

  // The number of the first name added equal to `name` (bytes, case
  // counts), or none.
  std::optional<std::uint32_t> find(std::string_view name) const;
  // The lowest number of the names added that equal `name` but for the
  // case of ASCII letters (itself among them), or none: the names hash
  // with their letters folded, so that every spelling of a name is found
  // in the one run of slots its hash leads to.
  std::optional<std::uint32_t> findAnyCase(std::string_view name) const;
  // Adds `number` for `name` unless the name is there already; returns
  // the number the name has in the index, the earlier one when it was.
  std::uint32_t add(std::string_view name, std::uint32_t number);
  std::size_t size() const { return used_; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t number = kEmpty;
  };
  static std::uint32_t hashOf(std::string_view name);
  // The slot holding `name`, or the empty one where it would go.
  std::size_t slotOf(std::string_view name, std::uint32_t hash) const;
  void grow();

  NameOf nameOf_;
  std::vector<Slot> slots_;
  std::size_t used_ = 0;
};

}  // namespace tarvick::fsys_tool
