// The rule by which fsys prune --duplicates merges the records that an
// area holds of one file: the board's own record stays, and what each
// field should hold is taken from the record that knows it best.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fsys/records.h"

namespace tarvick::fsys_tool {

struct MergePlan {
  std::int64_t kept = 0;              // the oldest record: what holds its id stays right
  std::vector<std::int64_t> removed;  // the others, oldest first
  // Size, date and time, downloadable and listed: the file as the last
  // import saw it, from the newest record. So is the name, when the
  // records spell one file's name in different cases: the newest holds
  // the listing's spelling at the last import, which the listing's own
  // line (and so listing --in-place) finds again.
  std::int64_t fileFrom = 0;
  bool spellings = false;  // the records spell the name in more than one way
  // The largest count: a board's counter only grows, and a listing's
  // counter is a copy of it. The oldest record that holds it.
  std::int64_t downloadsFrom = 0;
  // The newest record with a description that is not empty, so that a
  // description that diz or the sysop set survives an import of a listing
  // without one, and a listing the sysop edited wins. None when no record
  // has one.
  std::optional<std::int64_t> descriptionFrom;
  // When the newest description is an older one reflowed (an import of a
  // listing line that held the older one's lines as one: reflowOf), the
  // older one keeps its lines and `descriptionFrom` is that older record;
  // this is the newest, which holds its words.
  std::optional<std::int64_t> reflowedIn;
  // What the kept record is given: the fields above, the name and the
  // description only when they differ from the kept record's own.
  fsys::FileRecord values;
};

// Whether `newer` is what the import makes of `older` put on one listing
// line, and `older` is laid out otherwise: its words, the line ends
// blanks, reflowed into the import's own lines.
bool reflowOf(std::string_view newer, std::string_view older);

// The merge of `records`, two or more records of one file in one area in
// stored order (oldest first), each with its id and name.
MergePlan planMerge(const std::vector<fsys::FileRecord>& records);

}  // namespace tarvick::fsys_tool
