// libarchive, loaded when an archive is first read rather than when fsys
// starts. Only diz, add and the archive worker read archives; the other
// commands would otherwise pay for mapping libarchive and the libraries it
// brings (ICU, libxml2, nettle, the compressors) on every start, which on a
// small board is most of a find. The package still depends on libarchive13
// (cmake/packaging.cmake): the dynamic loader no longer names it.
//
// The types and constants still come from libarchive's own headers; only
// the functions are looked up, by their names in libarchive.so.13.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <string>

namespace tarvick::fsys_tool {

// The shared object of the ABI the headers describe.
inline constexpr const char* kLibArchiveName = "libarchive.so.13";

// Every libarchive function fsys calls, each once.
#define TARVICK_LIBARCHIVE_FUNCTIONS(X)     \
  X(archive_read_new)                       \
  X(archive_read_free)                      \
  X(archive_read_support_filter_gzip)       \
  X(archive_read_support_filter_bzip2)      \
  X(archive_read_support_filter_xz)         \
  X(archive_read_support_filter_lzma)       \
  X(archive_read_support_filter_lzip)       \
  X(archive_read_support_filter_zstd)       \
  X(archive_read_support_filter_lz4)        \
  X(archive_read_support_filter_compress)   \
  X(archive_read_support_format_zip)        \
  X(archive_read_support_format_7zip)       \
  X(archive_read_support_format_rar)        \
  X(archive_read_support_format_rar5)       \
  X(archive_read_support_format_lha)        \
  X(archive_read_support_format_cab)        \
  X(archive_read_support_format_tar)        \
  X(archive_read_support_format_cpio)       \
  X(archive_read_support_format_ar)         \
  X(archive_read_support_format_iso9660)    \
  X(archive_read_support_format_xar)        \
  X(archive_read_open_fd)                   \
  X(archive_read_open_memory)               \
  X(archive_read_next_header)               \
  X(archive_read_data)                      \
  X(archive_read_has_encrypted_entries)     \
  X(archive_errno)                          \
  X(archive_error_string)                   \
  X(archive_format)                         \
  X(archive_filter_count)                   \
  X(archive_filter_bytes)                   \
  X(archive_entry_pathname)                 \
  X(archive_entry_filetype)                 \
  X(archive_entry_is_data_encrypted)        \
  X(archive_entry_size)                     \
  X(archive_entry_size_is_set)

// The functions, called as lib.archive_read_new() and so on. A LibArchive
// is only ever handed out whole: every pointer is set.
struct LibArchive {
// `name` is also the member's declarator, which in parentheses GCC
// warns of (-Wparentheses).
#define TARVICK_LIBARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;  // NOLINT(bugprone-macro-parentheses)
  TARVICK_LIBARCHIVE_FUNCTIONS(TARVICK_LIBARCHIVE_MEMBER)
#undef TARVICK_LIBARCHIVE_MEMBER
};

// Loads the shared object `name` and looks up every function in it. On
// failure null, and `error` names the library and gives the loader's own
// reason (dlerror). The library stays loaded for the rest of the process:
// its functions may be held anywhere. libArchive() below is what fsys
// uses; this is the same with another name (the tests).
std::unique_ptr<const LibArchive> loadLibArchive(const char* name, std::string& error);

// kLibArchiveName, loaded on the first call from whichever thread makes it,
// and the same functions ever after; null when it could not be loaded, then
// and ever after, with the reason in `error` when asked for.
const LibArchive* libArchive(std::string* error = nullptr);

}  // namespace tarvick::fsys_tool
