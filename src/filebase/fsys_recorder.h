// A stand-in for the filebase library that records every call, so that tests
// of the program can check the exact order and arguments of its calls
// without a database. Link it instead of the SQLite filebase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvick::fsys_recorder {

// Results the recorder gives; reset() restores these defaults.
struct Behaviour {
  std::int32_t initResult = 0;
  std::int32_t openResult = 0;
  std::int32_t closeResult = 0;
  std::uint32_t handle = 7;
  std::string lastError;    // what FSYSLASTERROR gives
  std::string lastWarning;  // what FSYSLASTWARNING gives (not recorded as a call: it asks, changes nothing)
};

// Forgets every call and every stored record, and restores the defaults.
void reset();
Behaviour& behaviour();

// One entry per call, like FSYSSETFILENAME(7,"DEMO.ZIP"): the handle first,
// texts in double quotes, a date as its date and time words in hex
// (date=0xF83D,time=0x1234).
const std::vector<std::string>& calls();

// FSYSFINDEXACT finds a name in an area once a record of that name and area
// has been stored; its description is kept here.
struct StoredFile {
  std::string name;
  std::int32_t area = 0;
  bool hasDescription = false;
  std::string description;
};
const std::vector<StoredFile>& storedFiles();

}  // namespace tarvick::fsys_recorder
