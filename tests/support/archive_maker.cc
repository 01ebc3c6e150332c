/*
 * Builds an archive in memory with libarchive and returns its bytes. The settings are applied to
 * one writer, append() collects its output in a string, and each member is then written as a
 * header followed by its data. Failures go through check(), which turns them into exceptions.
 */
#include "support/archive_maker.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <stdexcept>

namespace tarvick::testing {
namespace {

struct WriterFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

la_ssize_t append(archive*, void* client, const void* buffer, size_t length) {
  static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
  return static_cast<la_ssize_t>(length);
}

// Warnings pass; only results below ARCHIVE_WARN, which are ARCHIVE_FAILED and ARCHIVE_FATAL,
// throw.
void check(archive* a, int result, const char* what) {
  if (result < ARCHIVE_WARN) {
    const char* message = archive_error_string(a);
    throw std::runtime_error(std::string(what) + ": " + (message ? message : "failed"));
  }
}

}  // namespace

std::string makeArchive(const ArchiveKind& kind, const std::vector<ArchiveMember>& members) {
  std::unique_ptr<archive, WriterFree> a(archive_write_new());
  check(a.get(), archive_write_set_format_by_name(a.get(), kind.format.c_str()), "format");
  if (!kind.filter.empty())
    check(a.get(), archive_write_add_filter_by_name(a.get(), kind.filter.c_str()), "filter");
  // Every block as written, without padding to a full tape block.
  check(a.get(), archive_write_set_bytes_in_last_block(a.get(), 1), "block");
  // Options such as "zip:compression=store" are addressed to a module, so the format and filter
  // must be set first.
  if (!kind.options.empty()) check(a.get(), archive_write_set_options(a.get(), kind.options.c_str()), "options");
  if (!kind.passphrase.empty())
    check(a.get(), archive_write_set_passphrase(a.get(), kind.passphrase.c_str()), "passphrase");
  std::string bytes;
  check(a.get(), archive_write_open2(a.get(), &bytes, nullptr, append, nullptr, nullptr), "open");
  for (const ArchiveMember& m : members) {
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), m.name.c_str());
    archive_entry_set_filetype(e.get(), m.directory ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(e.get(), m.directory ? 0755 : 0644);
    archive_entry_set_size(e.get(), static_cast<la_int64_t>(m.data.size()));
    archive_entry_set_mtime(e.get(), 820454400, 0);
    check(a.get(), archive_write_header(a.get(), e.get()), "header");
    // archive_write_data returns a byte count, not a status, so a short or negative count is
    // passed to check() as ARCHIVE_FATAL to make it throw.
    if (!m.data.empty() &&
        archive_write_data(a.get(), m.data.data(), m.data.size()) != static_cast<la_ssize_t>(m.data.size()))
      check(a.get(), ARCHIVE_FATAL, "data");
  }
  // Closing writes the end of the archive into `bytes`, so it must come before the return.
  check(a.get(), archive_write_close(a.get()), "close");
  return bytes;
}

}  // namespace tarvick::testing
