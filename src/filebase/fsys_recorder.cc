/*
 * Implements the FSYS C calls over one in-memory state shared by them all. Setters gather a name,
 * an area and a description in a pending record, which FSYSSETFILERECORD stores. The two find
 * calls load a stored record into it, so that the next store replaces that record instead of
 * adding one. An index record offset of -1 starts afresh. The handle is logged but selects
 * nothing, and no lock guards the state.
 */
#include "filebase/fsys_recorder.h"

#include <cstdio>

#include "fsys/fsys.h"

namespace tarvick::fsys_recorder {
namespace {

// `found` stays a valid index because `files` only grows until reset(), which puts `found` back to
// -1 as well.
struct State {
  Behaviour behaviour;
  std::vector<std::string> calls;
  std::vector<StoredFile> files;
  StoredFile pending;
  long found = -1;  // index into files of the record FSYSFINDEXACT chose
};

State& state() {
  static State instance;
  return instance;
}

std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

// Reads two words in a row, so a pointer that is not null must lead to both.
std::string dateText(const std::uint16_t* word) {
  if (!word) return "null";
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "date=0x%04X,time=0x%04X", word[0], word[1]);
  return buffer;
}

// Without arguments the comma goes too: FSYSCLOSE(7). The constant 0 lets setters return this
// call's result as their own success.
std::int32_t record(const char* operation, FSYSHANDLE handle, const std::string& arguments = {}) {
  std::string entry = std::string(operation) + "(" + std::to_string(handle);
  if (!arguments.empty()) entry += "," + arguments;
  state().calls.push_back(entry + ")");
  return 0;
}

}  // namespace

// Assigns over the one instance, so references got earlier from behaviour(), calls() and
// storedFiles() stay valid and show the emptied state.
void reset() { state() = State{}; }
Behaviour& behaviour() { return state().behaviour; }
const std::vector<std::string>& calls() { return state().calls; }
const std::vector<StoredFile>& storedFiles() { return state().files; }

}  // namespace tarvick::fsys_recorder

using tarvick::fsys_recorder::StoredFile;
namespace rec = tarvick::fsys_recorder;

extern "C" {

// The pointer leads into the behaviour's own string, so changing lastError or calling reset() can
// invalidate it.
const char* FSYSLASTERROR(void) { return rec::state().behaviour.lastError.c_str(); }
const char* FSYSLASTWARNING(void) { return rec::state().behaviour.lastWarning.c_str(); }

std::int32_t FSYSINIT(void) {
  rec::state().calls.push_back("FSYSINIT()");
  return rec::state().behaviour.initResult;
}

std::int32_t FSYSDEINIT(void) {
  rec::state().calls.push_back("FSYSDEINIT()");
  return 0;
}

std::int32_t FSYSOPEN(const char* directory, FSYSHANDLE* handle, std::int32_t mode) {
  rec::state().calls.push_back("FSYSOPEN(" + rec::quoted(directory) + "," + std::to_string(mode) + ")");
  // The handle is written even when openResult reports a failure.
  if (handle) *handle = rec::state().behaviour.handle;
  return rec::state().behaviour.openResult;
}

std::int32_t FSYSCLOSE(FSYSHANDLE handle) {
  rec::record("FSYSCLOSE", handle);
  return rec::state().behaviour.closeResult;
}

std::int32_t FSYSWRITEFILEPATH(FSYSHANDLE handle, std::int32_t pathIndex, const char* path) {
  return rec::record("FSYSWRITEFILEPATH", handle, std::to_string(pathIndex) + "," + rec::quoted(path));
}

std::int32_t FSYSSETINDEXRECORDOFFSET(FSYSHANDLE handle, std::int32_t offset) {
  // Only -1 clears; other offsets are just logged. Without this, a file given no description would
  // inherit the one before it, and a store after a find would overwrite the record found.
  if (offset == -1) {
    rec::state().pending = StoredFile{};
    rec::state().found = -1;
  }
  return rec::record("FSYSSETINDEXRECORDOFFSET", handle, std::to_string(offset));
}

std::int32_t FSYSSETFILENAME(FSYSHANDLE handle, const char* name) {
  // Null is stored as an empty name, while the log still tells the two apart.
  rec::state().pending.name = name ? name : "";
  return rec::record("FSYSSETFILENAME", handle, rec::quoted(name));
}

std::int32_t FSYSSETFILEAREA(FSYSHANDLE handle, std::int32_t area) {
  rec::state().pending.area = area;
  return rec::record("FSYSSETFILEAREA", handle, std::to_string(area));
}

// StoredFile has no field for this, so the value shows up in the log alone, as do the date, size,
// counters and flags set below.
std::int32_t FSYSSETUPLOADER(FSYSHANDLE handle, const char* uploader) {
  return rec::record("FSYSSETUPLOADER", handle, rec::quoted(uploader));
}

std::int32_t FSYSSETFILEDATE(FSYSHANDLE handle, const std::uint16_t* dateWord) {
  return rec::record("FSYSSETFILEDATE", handle, rec::dateText(dateWord));
}

std::int32_t FSYSSETFILESIZE(FSYSHANDLE handle, std::uint32_t size) {
  return rec::record("FSYSSETFILESIZE", handle, std::to_string(size));
}

std::int32_t FSYSSETTIMESDL(FSYSHANDLE handle, std::int32_t downloads) {
  return rec::record("FSYSSETTIMESDL", handle, std::to_string(downloads));
}

std::int32_t FSYSSETDLABLE(FSYSHANDLE handle, std::int32_t downloadable) {
  return rec::record("FSYSSETDLABLE", handle, std::to_string(downloadable));
}

std::int32_t FSYSSETLISTED(FSYSHANDLE handle, std::int32_t listed) {
  return rec::record("FSYSSETLISTED", handle, std::to_string(listed));
}

std::int32_t FSYSSETPATHINDEX(FSYSHANDLE handle, std::int32_t pathIndex) {
  return rec::record("FSYSSETPATHINDEX", handle, std::to_string(pathIndex));
}

std::int32_t FSYSSETFILERECORD(FSYSHANDLE handle) {
  auto& s = rec::state();
  // With `found` at 2, files[2] is replaced; at -1 the record is appended. Neither `pending` nor
  // `found` is reset afterwards.
  if (s.found >= 0)
    s.files[static_cast<std::size_t>(s.found)] = s.pending;
  else
    s.files.push_back(s.pending);
  return rec::record("FSYSSETFILERECORD", handle);
}

std::int32_t FSYSSETINDEXFILENAME(FSYSHANDLE handle, const char* name) {
  return rec::record("FSYSSETINDEXFILENAME", handle, rec::quoted(name));
}

std::int32_t FSYSSETINDEXAREANUMBER(FSYSHANDLE handle, std::int32_t area) {
  return rec::record("FSYSSETINDEXAREANUMBER", handle, std::to_string(area));
}

std::int32_t FSYSSETINDEXENTRYDATE(FSYSHANDLE handle, const std::uint16_t* dateWord) {
  return rec::record("FSYSSETINDEXENTRYDATE", handle, rec::dateText(dateWord));
}

// Log only: the finds search `files` directly, so a record can be found as soon as it is stored,
// index entries or not.
std::int32_t FSYSADDINDEXENTRIES(FSYSHANDLE handle) { return rec::record("FSYSADDINDEXENTRIES", handle); }

std::int32_t FSYSFINDEXACT(FSYSHANDLE handle, const char* name, std::int32_t area) {
  auto& s = rec::state();
  rec::record("FSYSFINDEXACT", handle, rec::quoted(name) + "," + std::to_string(area));
  std::string wanted = name ? name : "";
  // Runs from the newest record to the oldest, so the latest of several equal ones wins. The test
  // comes before the decrement: three records give 2, 1, 0, and none skips the loop.
  for (std::size_t i = s.files.size(); i-- > 0;) {
    if (s.files[i].name == wanted && s.files[i].area == area) {
      s.found = static_cast<long>(i);
      s.pending = s.files[i];
      return 0;
    }
  }
  // A miss makes the next store append, but leaves `pending` as it was.
  s.found = -1;
  return 1;
}

std::int32_t FSYSFINDADDED(FSYSHANDLE handle, const char* name, std::int32_t area, std::int32_t nth) {
  auto& s = rec::state();
  rec::record("FSYSFINDADDED", handle, rec::quoted(name) + "," + std::to_string(area) + "," + std::to_string(nth));
  // Every record the recorder holds was stored by this import.
  std::string wanted = name ? name : "";
  std::int32_t seen = 0;
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    // `seen` counts only records whose name and area match, oldest first and from 1. For A, B, A
    // and nth 2, index 0 makes it 1 and index 2 is chosen; nth 0 finds nothing.
    if (s.files[i].name == wanted && s.files[i].area == area && ++seen == nth) {
      s.found = static_cast<long>(i);
      s.pending = s.files[i];
      return 0;
    }
  }
  s.found = -1;
  return 1;
}

std::int32_t FSYSSETFILEDESCRIPTION(FSYSHANDLE handle, const char* description) {
  auto& s = rec::state();
  // Set for a null or empty text too, which tells a description set to nothing from one never set.
  s.pending.hasDescription = true;
  s.pending.description = description ? description : "";
  return rec::record("FSYSSETFILEDESCRIPTION", handle, rec::quoted(description));
}

}  // extern "C"
