// What the SQLite filebase library offers beyond filebase/fsys.h, for its
// own tests and for a caller that wants to say why an operation failed.
#pragma once

#include <cstddef>
#include <string>

#include "filebase.h"
#include "fsys/fsys.h"

namespace tarvick::fsys {

// Why the last failed operation (on any handle, or FSYSOPEN) failed.
const std::string& lastErrorMessage();
// The filebase behind an open handle, or null.
Filebase* filebaseForHandle(FSYSHANDLE handle);
// How many filebases are open.
std::size_t openFilebaseCount();

}  // namespace tarvick::fsys
