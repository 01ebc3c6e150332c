// How a configuration reader ended. The readers print their progress and
// their harmless complaints themselves; a fatal end is reported to the
// driver, which prints it and ends the process.
#pragma once

#include <cstddef>
#include <string>

namespace tarvick {

struct ReadStatus {
  enum class Kind {
    ok,
    cannotOpen,    // the file does not exist or cannot be read
    blockError,    // AREABEGIN inside a block or AREAEND outside one
    valueTooLong,  // a value that does not fit its field
  };
  Kind kind = Kind::ok;
  std::size_t lineNumber = 0;  // valueTooLong: the line of the file
  std::string keyword;         // valueTooLong: the keyword of that line

  bool ok() const { return kind == Kind::ok; }
  static ReadStatus failure(Kind kind) {
    ReadStatus status;
    status.kind = kind;
    return status;
  }
};

}  // namespace tarvick
