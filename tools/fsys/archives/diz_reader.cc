#include "archives/diz_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "archives/libarchive_loader.h"
#include "board/listing_fields.h"
#include "text/ansi_art.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::size_t kMaxDescriptionLength = 1023;
constexpr std::size_t kMaxLines = 10;
constexpr std::size_t kChunk = std::size_t{16} * 1024;

struct ReaderFree {
  decltype(&::archive_read_free) free = nullptr;
  void operator()(archive* a) const { free(a); }
};
using Reader = std::unique_ptr<archive, ReaderFree>;

Reader newBareReader(const LibArchive& lib) { return Reader(lib.archive_read_new(), ReaderFree{lib.archive_read_free}); }

struct FdClose {
  int fd = -1;
  ~FdClose() {
    if (fd >= 0) ::close(fd);
  }
};

using SupportFunction = int (*)(archive*);

// The decompression filters libarchive has built in. A filter whose library
// is missing would fall back to running an outside program on the upload;
// those are left out (found once, on a throwaway reader).
const std::vector<SupportFunction>& builtInFilters(const LibArchive& lib) {
  static const std::vector<SupportFunction> filters = [&lib] {
    const SupportFunction all[] = {
        lib.archive_read_support_filter_gzip, lib.archive_read_support_filter_bzip2,
        lib.archive_read_support_filter_xz,   lib.archive_read_support_filter_lzma,
        lib.archive_read_support_filter_lzip, lib.archive_read_support_filter_zstd,
        lib.archive_read_support_filter_lz4,  lib.archive_read_support_filter_compress,
    };
    std::vector<SupportFunction> usable;
    for (SupportFunction f : all) {
      Reader probe = newBareReader(lib);
      if (probe && f(probe.get()) == ARCHIVE_OK) usable.push_back(f);
    }
    return usable;
  }();
  return filters;
}

// Archive formats only. mtree is left out on purpose: it is a text format
// whose entries name files on this machine, which libarchive would read as
// the entries' contents. raw (any file is one entry) is left out too.
Reader newReader(const LibArchive& lib) {
  Reader a = newBareReader(lib);
  if (!a) return a;
  lib.archive_read_support_format_zip(a.get());
  lib.archive_read_support_format_7zip(a.get());
  lib.archive_read_support_format_rar(a.get());
  lib.archive_read_support_format_rar5(a.get());
  lib.archive_read_support_format_lha(a.get());
  lib.archive_read_support_format_cab(a.get());
  lib.archive_read_support_format_tar(a.get());
  lib.archive_read_support_format_cpio(a.get());
  lib.archive_read_support_format_ar(a.get());
  lib.archive_read_support_format_iso9660(a.get());
  lib.archive_read_support_format_xar(a.get());
  for (SupportFunction f : builtInFilters(lib)) f(a.get());
  return a;
}

enum class Name { kOther, kDiz, kSdi };

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Only the archive's top level counts: "./FILE_ID.DIZ" (a tar made of ".")
// is there, "DOCS/FILE_ID.DIZ" is not. DOS archivers may write either slash.
Name nameOf(std::string_view path) {
  while (path.substr(0, 2) == "./" || path.substr(0, 2) == ".\\") path.remove_prefix(2);
  while (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
  if (path.find_first_of("/\\") != std::string_view::npos) return Name::kOther;
  if (equalsIgnoringCase(path, "FILE_ID.DIZ")) return Name::kDiz;
  if (equalsIgnoringCase(path, "DESC.SDI")) return Name::kSdi;
  return Name::kOther;
}

// Whether libarchive stopped because an allocation failed: some of its
// readers say so only in words ("Couldn't allocate memory").
bool outOfMemory(const LibArchive& lib, archive* a) {
  if (lib.archive_errno(a) == ENOMEM) return true;
  const char* text = lib.archive_error_string(a);
  return text != nullptr && (std::strstr(text, "allocate") != nullptr || std::strstr(text, "memory") != nullptr);
}

std::string messageOf(const LibArchive& lib, archive* a) {
  const char* text = lib.archive_error_string(a);
  return text ? text : "";
}

// Before the first header: an archive, but broken, when a format or a
// compression was recognised; otherwise no archive at all.
bool recognised(const LibArchive& lib, archive* a) {
  return lib.archive_format(a) != 0 || lib.archive_filter_count(a) > 1;
}

// Formats where passing an entry may mean decompressing it: solid 7z and
// RAR, CAB folders, and every compressed stream. There the reader reads
// what it passes itself, so that it can count and stop.
bool passingDecompresses(const LibArchive& lib, archive* a, archive_entry* entry) {
  if (lib.archive_filter_count(a) > 1) return true;
  if (!lib.archive_entry_size_is_set(entry)) return true;
  switch (lib.archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_7ZIP:
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_CAB:
      return true;
    default:
      return false;
  }
}

class Search {
 public:
  Search(const LibArchive& lib, archive* a, const DizLimits& limits) : lib_(lib), a_(a), limits_(limits) {}

  DizResult run() {
    std::optional<DizResult> sdi;
    std::size_t entries = 0;
    bool sawHeader = false;
    for (;;) {
      if (expandedTooFar()) return fail(DizResult::Outcome::kExpandsTooFar);
      archive_entry* entry = nullptr;
      int r = lib_.archive_read_next_header(a_, &entry);
      if (r == ARCHIVE_EOF) break;
      if (r == ARCHIVE_FATAL || entry == nullptr) {
        if (lib_.archive_read_has_encrypted_entries(a_) > 0) return fail(DizResult::Outcome::kEncrypted);
        return fail(sawHeader || recognised(lib_, a_) ? DizResult::Outcome::kDamaged : DizResult::Outcome::kNotArchive);
      }
      sawHeader = true;
      if (++entries > limits_.maxEntries) return fail(DizResult::Outcome::kTooManyEntries);
      // ARCHIVE_RETRY and ARCHIVE_FAILED: this entry is unusable, the next
      // may be fine.
      if (r != ARCHIVE_OK && r != ARCHIVE_WARN) continue;
      const char* path = lib_.archive_entry_pathname(entry);
      Name name = path && lib_.archive_entry_filetype(entry) == AE_IFREG ? nameOf(path) : Name::kOther;
      if (name == Name::kOther) {
        if (passingDecompresses(lib_, a_, entry) && !readThrough()) {
          if (expandedTooFar()) return fail(DizResult::Outcome::kExpandsTooFar);
          return fail(DizResult::Outcome::kDamaged);
        }
        continue;
      }
      DizResult found = take(entry, path);
      if (name == Name::kDiz) return found;
      if (!sdi) sdi = std::move(found);
      if (sdi->outcome == DizResult::Outcome::kDamaged) return *sdi;
    }
    if (sdi) return *sdi;
    return {};
  }

 private:
  bool expandedTooFar() const {
    std::uint64_t streamed = static_cast<std::uint64_t>(std::max<la_int64_t>(lib_.archive_filter_bytes(a_, 0), 0));
    return std::max(streamed, passed_) > limits_.maxExpandedBytes;
  }

  DizResult fail(DizResult::Outcome outcome) const {
    DizResult result;
    // libarchive's answer to an allocation that failed (the bound of the
    // process that reads the archive, archive_worker.h).
    if ((outcome == DizResult::Outcome::kDamaged || outcome == DizResult::Outcome::kNotArchive) && outOfMemory(lib_, a_))
      outcome = DizResult::Outcome::kTooMuchMemory;
    result.outcome = outcome;
    if (outcome != DizResult::Outcome::kExpandsTooFar && outcome != DizResult::Outcome::kTooManyEntries)
      result.detail = messageOf(lib_, a_);
    return result;
  }

  // Reads an entry that is not wanted, counting what passes; false on a
  // read error or beyond the limit.
  bool readThrough() {
    for (;;) {
      la_ssize_t n = lib_.archive_read_data(a_, buffer_.data(), buffer_.size());
      if (n == 0) return true;
      if (n < 0) return false;
      passed_ += static_cast<std::uint64_t>(n);
      if (expandedTooFar()) return false;
    }
  }

  DizResult take(archive_entry* entry, const char* path) {
    DizResult result;
    result.entryName = path;
    if (lib_.archive_entry_is_data_encrypted(entry) == 1) {
      result.outcome = DizResult::Outcome::kEncrypted;
      return result;
    }
    if (lib_.archive_entry_size_is_set(entry) &&
        lib_.archive_entry_size(entry) > static_cast<la_int64_t>(limits_.maxEntryBytes)) {
      result.outcome = DizResult::Outcome::kTooLarge;
      return result;
    }
    std::string data;
    for (;;) {
      std::size_t want = std::min(buffer_.size(), limits_.maxEntryBytes + 1 - data.size());
      la_ssize_t n = lib_.archive_read_data(a_, buffer_.data(), want);
      if (n == 0) break;
      if (n < 0) {
        result.outcome = lib_.archive_read_has_encrypted_entries(a_) > 0 ? DizResult::Outcome::kEncrypted
                         : outOfMemory(lib_, a_)                          ? DizResult::Outcome::kTooMuchMemory
                                                                          : DizResult::Outcome::kDamaged;
        result.detail = messageOf(lib_, a_);
        return result;
      }
      data.append(buffer_.data(), static_cast<std::size_t>(n));
      if (data.size() > limits_.maxEntryBytes) {
        result.outcome = DizResult::Outcome::kTooLarge;
        return result;
      }
    }
    result.text = dizDescription(data);
    result.outcome = result.text.empty() ? DizResult::Outcome::kEmpty : DizResult::Outcome::kTaken;
    return result;
  }

  const LibArchive& lib_;
  archive* a_;
  const DizLimits& limits_;
  std::uint64_t passed_ = 0;
  std::array<char, kChunk> buffer_{};
};

using Opener = std::function<int(const LibArchive&, archive*)>;

DizResult read(const Opener& open, const DizLimits& limits) {
  // The commands that read archives make sure of the library before they
  // start; this is the answer where one did not, never a crash.
  std::string why;
  const LibArchive* lib = libArchive(&why);
  if (lib == nullptr) {
    DizResult result;
    result.outcome = DizResult::Outcome::kCannotOpen;
    result.detail = why;
    return result;
  }
  Reader a = newReader(*lib);
  if (!a) {
    DizResult result;
    result.outcome = DizResult::Outcome::kCannotOpen;
    result.detail = "out of memory";
    return result;
  }
  int r = open(*lib, a.get());
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
    // libarchive tells "no format of mine" by its file-format error
    // (EILSEQ on Linux, its private ARCHIVE_ERRNO_FILE_FORMAT); any
    // other failure of the open is a stream it took up and could not go
    // on with (a cut .tar.gz).
    DizResult result;
    result.detail = messageOf(*lib, a.get());
    result.outcome = lib->archive_errno(a.get()) == EILSEQ ? DizResult::Outcome::kNotArchive
                     : outOfMemory(*lib, a.get())          ? DizResult::Outcome::kTooMuchMemory
                                                           : DizResult::Outcome::kDamaged;
    return result;
  }
  return Search(*lib, a.get(), limits).run();
}


// A line that shows nothing but blanks: colour codes alone show nothing.
bool blankLine(std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = controlSequenceLength(line, i);
    if (n == 0 && line[i] != ' ' && line[i] != '\t') return false;
    i += n == 0 ? 1 : n;
  }
  return true;
}

// A first line too long for the field, cut where it shows `columns` or
// holds `bytes`, whichever comes first, never inside a control sequence.
std::string firstCharacters(std::string_view line, std::size_t columns, std::size_t bytes) {
  std::size_t end = 0;
  std::size_t shown = 0;
  while (end < line.size()) {
    std::size_t n = controlSequenceLength(line, end);
    const std::size_t width = n == 0 ? 1 : shownWidth(line.substr(end, n));
    if (n == 0) n = 1;
    if (end + n > bytes || shown + width > columns) break;
    end += n;
    shown += width;
  }
  return std::string(line.substr(0, end));
}

}  // namespace

bool archivesReadable(std::string& why) { return libArchive(&why) != nullptr; }

DizResult readDizFile(const std::string& path, const DizLimits& limits) {
  FdClose file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd < 0) {
    DizResult result;
    result.outcome = DizResult::Outcome::kCannotOpen;
    result.detail = std::strerror(errno);
    return result;
  }
  const int fd = file.fd;
  return read([fd](const LibArchive& lib, archive* a) { return lib.archive_read_open_fd(a, fd, kChunk); }, limits);
}

DizResult readDizBytes(std::string_view bytes, const DizLimits& limits) {
  return read(
      [bytes](const LibArchive& lib, archive* a) { return lib.archive_read_open_memory(a, bytes.data(), bytes.size()); },
      limits);
}

std::string dizDescription(std::string_view entry) {
  entry = entry.substr(0, entry.find_first_of(std::string_view("\x1A\0", 2)));
  std::vector<std::string> lines;
  std::string line;
  for (char c : entry) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      if (lines.size() == kMaxLines) break;
      continue;
    }
    line.push_back(c);
  }
  if (lines.size() < kMaxLines && !line.empty()) lines.push_back(std::move(line));
  while (!lines.empty() && blankLine(lines.back())) lines.pop_back();

  std::string text;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t width = shownWidth(lines[i]) + (i == 0 ? 0 : 1);
    const std::size_t bytes = lines[i].size() + (i == 0 ? 0 : 1);
    if (shown + width > kMaxDescriptionLength || text.size() + bytes > kMaxDescriptionFieldLength) {
      if (i == 0) text = firstCharacters(lines[i], kMaxDescriptionLength, kMaxDescriptionFieldLength);
      break;
    }
    if (i > 0) text.push_back('\n');
    text += lines[i];
    shown += width;
  }
  return text;
}

std::string skipReason(const DizResult& result, const DizLimits& limits) {
  std::string name = result.entryName.empty() ? "FILE_ID.DIZ" : result.entryName;
  std::string reason;
  switch (result.outcome) {
    case DizResult::Outcome::kTaken:
      return {};
    case DizResult::Outcome::kNoDiz:
      return "no FILE_ID.DIZ";
    case DizResult::Outcome::kEmpty:
      return name + " holds no text";
    case DizResult::Outcome::kTooLarge:
      return name + " larger than " + std::to_string(limits.maxEntryBytes / 1024) + " KiB";
    case DizResult::Outcome::kEncrypted:
      reason = result.entryName.empty() ? "encrypted archive" : name + " is encrypted";
      break;
    case DizResult::Outcome::kNotArchive:
      reason = "not an archive libarchive reads";
      break;
    case DizResult::Outcome::kDamaged:
      reason = "damaged archive";
      break;
    case DizResult::Outcome::kExpandsTooFar:
      return "archive expands beyond " + std::to_string(limits.maxExpandedBytes >> 20) +
             " MiB before a FILE_ID.DIZ";
    case DizResult::Outcome::kTooManyEntries:
      return "more than " + std::to_string(limits.maxEntries) + " entries before a FILE_ID.DIZ";
    case DizResult::Outcome::kCannotOpen:
      reason = "cannot open the file";
      break;
    case DizResult::Outcome::kTooMuchMemory:
      return result.detail.empty() || result.detail.rfind("reading it", 0) != 0
                 ? std::string("reading it needs more memory than it may have")
                 : result.detail;
    case DizResult::Outcome::kTooSlow:
      return result.detail;
  }
  if (!result.detail.empty()) reason += " (" + result.detail + ")";
  return reason;
}

}  // namespace tarvick::fsys_tool
