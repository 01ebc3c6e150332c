/*
 * Registers one file through the FSYS calls, and builds the same registration as a plain
 * FileRecord. Both take their values from RegisteredFile plus the same fixed uploader and flags,
 * so a field changed in one must change in the other.
 */
#include "fsys/register_file.h"

namespace tarvick {

void registerFile(FSYSHANDLE handle, const RegisteredFile& file) {
  // The date word with the time word behind it, as the library reads them.
  std::uint16_t date[2] = {file.dateWord, file.timeWord};
  // Selects a new record before any field is set; the fields are filled next, then stored by
  // FSYSSETFILERECORD.
  FSYSSETINDEXRECORDOFFSET(handle, FSYS_NEW_RECORD);
  FSYSSETFILENAME(handle, file.name.c_str());
  FSYSSETFILEAREA(handle, file.area);
  FSYSSETUPLOADER(handle, kUploader);
  FSYSSETFILEDATE(handle, date);
  FSYSSETFILESIZE(handle, file.size);
  FSYSSETTIMESDL(handle, file.downloads);
  FSYSSETDLABLE(handle, FSYS_YES);
  FSYSSETLISTED(handle, FSYS_YES);
  FSYSSETPATHINDEX(handle, file.pathIndex);
  FSYSSETFILERECORD(handle);
  FSYSSETINDEXFILENAME(handle, file.name.c_str());
  FSYSSETINDEXAREANUMBER(handle, file.area);
  FSYSSETINDEXENTRYDATE(handle, date);
  FSYSADDINDEXENTRIES(handle);
}

// The id and description keep their defaults.
fsys::FileRecord registeredRecord(const RegisteredFile& file) {
  fsys::FileRecord record;
  record.name = file.name;
  record.area = file.area;
  record.uploader = kUploader;
  record.dateWord = file.dateWord;
  record.timeWord = file.timeWord;
  record.size = file.size;
  record.downloads = file.downloads;
  record.downloadable = FSYS_YES;
  record.listed = FSYS_YES;
  record.pathIndex = file.pathIndex;
  return record;
}

}  // namespace tarvick
