#include "listing/listing_edit.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "board/continuation_lines.h"
#include "board/listing_fields.h"
#include "board/reflow.h"
#include "board/text_reader.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The narrowest description a learned continuation layout is given: a
// listing whose lines are all short still gets room for a few words.
constexpr std::size_t kMinimumRoom = 20;

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string_view lineEndOf(std::string_view raw) {
  if (raw.ends_with("\r\n")) return "\r\n";
  if (raw.ends_with("\n")) return "\n";
  return "";
}

// The layout of an entry's continuation lines: what stands before their
// text (blanks, a marker, blanks), and the column up to which the entry's
// lines run.
struct ContinuationStyle {
  std::string prefix;
  std::size_t width = 0;
  bool marked = false;  // a "|" or "+" before the text
};

void padTo(std::string& line, std::size_t column) {
  if (line.size() + 1 < column) line.append(column - 1 - line.size(), ' ');
}

// One entry of the listing: a file's line and its continuation lines.
struct Entry {
  fsys::FileRecord record;
  bool first = false;  // the listing's first line, which may carry a byte-order mark
  std::string raw;     // the lines as they stand
  std::string line;    // the file's line as the import reads it
  std::string lineEnd;
  std::vector<std::string> continuations;  // as the import reads them
  std::vector<std::size_t> textStarts;     // where the import takes each one's text from
  std::size_t fileLineBytes = 0;           // of `raw`
  bool cut = false;  // a line of it is longer than the import reads
};

// The file's line as it stands (`raw`, from its first byte to its line
// end) with the characters the import reads in the 0-based columns
// [start, start + length) replaced by `text`, and every other byte kept:
// carriage returns, what follows a NUL or passes the line's capacity.
// Nothing when the line does not reach past those columns before a NUL.
std::optional<std::string> withColumnsReplaced(std::string_view raw, std::size_t skip, std::size_t start,
                                               std::size_t length, std::string_view text) {
  if (start + length > kListingLineCapacity - 1) return std::nullopt;
  std::size_t column = 0;
  std::size_t from = std::string_view::npos;
  for (std::size_t i = skip; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') continue;
    if (c == '\n' || c == '\0') break;
    if (column == start) from = i;
    if (++column == start + length) {
      std::string line(raw.substr(0, from));
      line += text;
      line += raw.substr(i + 1);
      return line;
    }
  }
  return std::nullopt;
}

class Editor {
 public:
  Editor(const std::string& path, ListingRecords& records, const ListingEditOptions& options,
         ListingEditOutput& out, ListingEditResult& result, std::string& error)
      : path_(path), records_(records), options_(options), out_(out), result_(result),
        error_(error), reader_(kListingLineCapacity),
        column_(options.settings.descriptionContinuationColumn), runs_(column_) {}

  bool run() {
    // A name that is there but leads nowhere (a link to a CD that is not
    // mounted) is no listing to write anew: its own is out of reach.
    struct stat named {};
    result_.existed = ::lstat(path_.c_str(), &named) == 0;
    lineEnd_ = options_.crlf ? "\r\n" : "\n";
    if (result_.existed) {
      result_.read = FileIdentity::of(path_);
      if (!result_.read) return fail(cannotRead(path_));
      // The reader takes regular files only, and its refusal of a FIFO or
      // a directory sets no reason of its own.
      struct stat target {};
      if (::stat(path_.c_str(), &target) == 0 && !S_ISREG(target.st_mode))
        return fail(path_ + " is not a regular file");
      if (!reader_.open(path_)) return fail("cannot read " + path_ + ": " + reason());
      reader_.keepRawLines(&raw_);
      if (!walk()) return false;
    }
    std::string tail;
    if (result_.existed && !restOfFile(tail)) return false;
    std::string added;
    if (!addMissing(added)) return false;
    return finish(added, tail);
  }

 private:
  static std::string reason() { return std::strerror(errno); }

  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  bool filebaseFailed() { return fail("the filebase could not be read"); }

  // Hands the held piece on and holds this one: the last piece of the
  // listing is joined by what follows its end when it has no line end.
  bool emit(std::string old, std::string now) {
    if (!flushHeld()) return false;
    held_ = {std::move(old), std::move(now)};
    return true;
  }

  bool flushHeld() {
    if (!held_) return true;
    bool ok = held_->first == held_->second ? out_.kept(held_->first, error_)
                                            : out_.changed(held_->first, held_->second, error_);
    held_.reset();
    return ok;
  }

  bool walk() {
    std::string line;
    std::optional<Entry> entry;
    bool first = true;
    while (reader_.readLine(line)) {
      if (!seenLineEnd_ && !lineEndOf(raw_).empty()) {
        seenLineEnd_ = true;
        lineEnd_ = lineEndOf(raw_);
      }
      // Continuation lines as the import follows them: those of a known
      // file belong to its entry; any others stay as they are.
      if (std::optional<std::string_view> text = runs_.continues(line)) {
        if (entry) {
          entry->cut = entry->cut || reader_.lastLineWasCut();
          entry->raw += raw_;
          // A marker alone has no text, and no place in the line to point at.
          entry->textStarts.push_back(text->empty() ? line.size()
                                                    : static_cast<std::size_t>(text->data() - line.data()));
          entry->continuations.push_back(line);
        } else if (!emit(raw_, raw_)) {
          return false;
        }
        continue;
      }
      if (entry && !finishEntry(*entry)) return false;
      entry.reset();
      std::string name = listingFileName(line, options_.settings);
      std::optional<fsys::FileRecord> record;
      if (!name.empty() && !recordFor(name, record)) return filebaseFailed();
      runs_.lookedUp(record.has_value());
      if (record) {
        entry.emplace();
        entry->record = std::move(*record);
        entry->first = first;
        entry->raw = raw_;
        entry->fileLineBytes = raw_.size();
        entry->cut = reader_.lastLineWasCut();
        entry->line = line;
        entry->lineEnd = lineEndOf(raw_);
      } else if (!emit(raw_, raw_)) {
        return false;
      }
      first = false;
    }
    return !entry || finishEntry(*entry);
  }

  // The record the line's entry stands for: the listing's kth line of a
  // name is the kth record of it, as the import made them; a name listed
  // more often than the filebase holds it gives its last record again.
  bool recordFor(const std::string& name, std::optional<fsys::FileRecord>& record) {
    std::vector<fsys::FileRecord> named;
    if (!records_.named(name, named)) return false;
    if (named.empty()) return true;
    std::size_t& seen = listed_[name];
    record = named[std::min(seen, named.size() - 1)];
    ++seen;
    return true;
  }

  void problem(const fsys::FileRecord& record, std::string text) {
    result_.problems.emplace_back(record.area.value_or(0), std::move(text));
  }

  // The entry's counter columns for the record's count, in the listing's
  // own brackets where it has others.
  std::string counterFor(const Entry& entry, std::int64_t downloads, std::int64_t& written) {
    const FilesBbsLayout& layout = options_.layout;
    std::string counter = counterColumns(downloads, layout.counterLength, written);
    std::string_view old = cutField(entry.line, static_cast<std::uint16_t>(layout.counterStart),
                                    static_cast<std::uint16_t>(layout.counterLength));
    auto bracket = [](char c) { return c != ' ' && c != '\t' && c != '-' && c != '+' && !std::isdigit(static_cast<unsigned char>(c)); };
    if (!old.empty() && bracket(old.front())) counter.front() = old.front();
    if (old.size() == layout.counterLength && bracket(old.back()) && counter.back() == ']')
      counter.back() = old.back();
    return counter;
  }

  std::optional<ContinuationStyle> styleOf(const Entry& entry) const {
    // The first continuation line with text shows where text goes; one
    // with its marker alone does not.
    std::size_t shown = 0;
    while (shown < entry.continuations.size() && entry.textStarts[shown] == entry.continuations[shown].size())
      ++shown;
    if (shown == entry.continuations.size()) return std::nullopt;
    ContinuationStyle style;
    style.prefix = entry.continuations[shown].substr(0, entry.textStarts[shown]);
    const std::size_t mark = style.prefix.find_last_not_of(" \t");
    style.marked = mark != std::string::npos && (style.prefix[mark] == '|' || style.prefix[mark] == '+');
    style.width = entry.line.size();
    for (const std::string& more : entry.continuations) style.width = std::max(style.width, more.size());
    const std::size_t narrowest =
        std::max(options_.layout.descriptionStart, style.prefix.size() + 1) + kMinimumRoom - 1;
    style.width = std::max(style.width, narrowest);
    return style;
  }

  // The continuation layout for an entry laid out again: --wrap's, else
  // the entry's own, else the one the listing showed last; none (one
  // line) without FDESCCONT or where the listing has none.
  std::optional<ContinuationStyle> styleFor(const Entry* entry) const {
    if (column_ <= 0) return std::nullopt;
    if (options_.wrap) {
      ContinuationStyle style;
      style.prefix = continuationPrefix(options_.layout);
      style.width = options_.wrap;
      style.marked = style.prefix.find('|') != std::string::npos;
      return style;
    }
    if (entry)
      if (std::optional<ContinuationStyle> own = styleOf(*entry)) return own;
    return learned_;
  }

  // The lines of an entry for `description`: `line` (the file's line) up
  // to the description column, then the description in `style`.
  std::vector<std::string> describe(const fsys::FileRecord& record, std::string line,
                                    const std::string& description,
                                    const std::optional<ContinuationStyle>& style) {
    if (std::optional<std::vector<std::string>> lines = authorsLayoutOf(record, line, description, style))
      return *lines;
    const std::size_t start = options_.layout.descriptionStart;
    if (line.size() >= start) line.resize(start - 1);
    bool replaced = false;
    std::vector<std::string> pieces;
    if (style)
      pieces = descriptionPieces(description, style->width + 1 - start,
                                 style->width - style->prefix.size(), style->marked, replaced);
    else
      pieces = descriptionPieces(description, 0, 0, false, replaced);
    if (replaced)
      problem(record, quoted(record.name.value_or("")) +
                          ": the description holds a carriage return, Ctrl-Z or NUL, which a "
                          "listing cannot carry; written as a blank");
    std::vector<std::string> lines;
    if (pieces.empty() || pieces.front().empty()) {
      line.erase(line.find_last_not_of(' ') + 1);
      lines.push_back(std::move(line));
      return lines;
    }
    padTo(line, start);
    lines.push_back(line + pieces.front());
    for (std::size_t k = 1; k < pieces.size(); ++k) lines.push_back(style->prefix + pieces[k]);
    // Read back as the import reads it: the same words in the same order.
    std::string field(listingDescription(lines.front(), options_.settings));
    bool readsBack = column_ <= 0 || !continuationText(lines.front(), column_) || lines.size() == 1;
    for (std::size_t k = 1; k < lines.size() && readsBack; ++k) {
      std::optional<std::string_view> text = continuationText(lines[k], column_);
      if (text)
        appendContinuation(field, *text);
      else
        readsBack = false;
    }
    std::string joined;
    for (const std::string& piece : pieces) joined += (joined.empty() ? "" : " ") + piece;
    if (!readsBack || reflowDescription(field) != reflowDescription(joined))
      problem(record, quoted(record.name.value_or("")) +
                          ": the description would not read back as stored from its lines");
    return lines;
  }

  // An author's lines (a FILE_ID.DIZ's) as continuation lines in `style`,
  // or the layout's own; nothing where they are not to be kept as lines:
  // without FDESCCONT, under --wrap, for any other description, or where
  // the import would not read them back.
  std::optional<std::vector<std::string>> authorsLayoutOf(const fsys::FileRecord& record, const std::string& line,
                                                          const std::string& description,
                                                          const std::optional<ContinuationStyle>& style) {
    if (options_.wrap || column_ <= 0) return std::nullopt;
    bool replaced = false;
    const std::vector<std::string> own = authorsLines(description, replaced);
    if (own.empty() || (!style && !readsContinuationsBack(options_.layout, column_))) return std::nullopt;
    std::optional<std::vector<std::string>> lines = authorsLayout(
        line, own, options_.layout, style ? std::string_view(style->prefix) : continuationPrefix(options_.layout), column_);
    if (lines && replaced)
      problem(record, quoted(record.name.value_or("")) +
                          ": the description holds a carriage return, Ctrl-Z or NUL, which a "
                          "listing cannot carry; written as a blank");
    return lines;
  }

  // Whether the entry shows the author's lines already, each on a line
  // of its own (blank ones aside), as authorsLayout() writes them.
  bool showsLines(const Entry& entry, const std::vector<std::string>& own) const {
    auto trimmed = [](std::string_view text) {
      const std::size_t first = text.find_first_not_of(" \t");
      return first == std::string_view::npos ? std::string_view()
                                             : text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    };
    std::vector<std::string_view> shown, wanted;
    auto add = [&](std::vector<std::string_view>& to, std::string_view text) {
      if (!trimmed(text).empty()) to.push_back(trimmed(text));
    };
    add(shown, listingDescription(entry.line, options_.settings));
    for (std::size_t k = 0; k < entry.continuations.size(); ++k)
      add(shown, std::string_view(entry.continuations[k]).substr(entry.textStarts[k]));
    for (const std::string& line : own) add(wanted, line);
    return shown == wanted;
  }

  bool finishEntry(const Entry& entry) {
    if (records_.removes(entry.record.name.value_or(""))) {
      ++result_.removed;
      return emit(entry.raw, "");
    }
    ++result_.entries;
    const FilesBbsLayout& layout = options_.layout;
    const fsys::FileRecord& record = entry.record;
    std::optional<ContinuationStyle> own = column_ > 0 ? styleOf(entry) : std::nullopt;
    if (own) learned_ = own;
    if (options_.only) {
      if (options_.only->removed.count(record.id.value_or(0))) {
        ++result_.removed;
        // The listing's byte-order mark is the file's, not the entry's.
        const bool marked = entry.first && std::string_view(entry.raw).starts_with(kByteOrderMark);
        return emit(entry.raw, marked ? std::string(kByteOrderMark) : std::string());
      }
      if (!options_.only->rewritten.count(record.id.value_or(0))) return emit(entry.raw, entry.raw);
    }

    std::string line = entry.line;
    bool counterSame = true;
    std::string counter;
    if (layout.counterStart && !options_.only) {
      const std::int64_t downloads = record.downloads.value_or(0);
      std::int64_t written = downloads;
      counter = counterFor(entry, downloads, written);
      if (written != downloads)
        problem(record, quoted(record.name.value_or("")) + ": download count " +
                            std::to_string(downloads) + " does not fit the " +
                            std::to_string(layout.counterLength) +
                            " counter columns (DLCOUNTERLEN); written as " + std::to_string(written));
      if (listingDownloadCount(line, options_.settings) != written) {
        counterSame = false;
        padTo(line, layout.counterStart + layout.counterLength);
        line.replace(layout.counterStart - 1, layout.counterLength, counter);
      }
    }
    bool descriptionSame = true;
    const std::string stored = record.description.value_or("");
    if (layout.descriptionStart) {
      std::string field(listingDescription(entry.line, options_.settings));
      for (std::size_t k = 0; k < entry.continuations.size(); ++k)
        appendContinuation(field, std::string_view(entry.continuations[k]).substr(entry.textStarts[k]));
      bool replaced = false;
      const std::vector<std::string> authors =
          column_ > 0 && !options_.wrap ? authorsLines(stored, replaced) : std::vector<std::string>{};
      descriptionSame = authors.empty() ? reflowDescription(field) == stored : showsLines(entry, authors);
    }
    if (counterSame && descriptionSame && !options_.wrap) return emit(entry.raw, entry.raw);

    // Lines written anew from what the import read would lose the part of
    // a long line it never read: such an entry keeps its description.
    bool laidOut = !descriptionSame || options_.wrap;
    if (laidOut && entry.cut) {
      problem(record, quoted(record.name.value_or("")) + ": its lines are longer than the " +
                          std::to_string(kListingLineCapacity - 1) +
                          " characters the import reads of a line; its description is left as it is");
      if (counterSame) return emit(entry.raw, entry.raw);
      laidOut = false;
    }

    const std::string_view mark =
        entry.first && std::string_view(entry.raw).starts_with(kByteOrderMark) ? kByteOrderMark : "";
    std::string now(mark);
    if (!laidOut) {
      // Only the counter moved: it changes in the line as it stands, and
      // the description's lines stay byte for byte.
      std::optional<std::string> counted =
          withColumnsReplaced(std::string_view(entry.raw).substr(0, entry.fileLineBytes), mark.size(),
                              layout.counterStart - 1, layout.counterLength, counter);
      if (counted) {
        now = std::move(*counted);
      } else {
        // A line too short for the counter's columns gets them.
        now += line;
        now += entry.lineEnd;
      }
      now.append(entry.raw, entry.fileLineBytes);
    } else {
      const std::vector<std::string> lines =
          layout.descriptionStart ? describe(record, line, stored, styleFor(&entry))
                                  : std::vector<std::string>{line};
      // The entry's lines keep its line ends; the last ends as it did.
      const std::string_view between = entry.lineEnd.empty() ? std::string_view(lineEnd_) : entry.lineEnd;
      for (std::size_t k = 0; k < lines.size(); ++k) {
        now += lines[k];
        now += k + 1 < lines.size() ? between : lineEndOf(entry.raw);
      }
    }
    if (now != entry.raw) ++result_.updated;
    return emit(entry.raw, std::move(now));
  }

  // What the reader passed over at the end, and the file from its Ctrl-Z on.
  bool restOfFile(std::string& tail) {
    tail = raw_;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return fail("cannot read " + path_ + ": " + reason());
    in.seekg(static_cast<std::streamoff>(reader_.offset()));
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
      tail.append(buffer, static_cast<std::size_t>(in.gcount()));
    return true;
  }

  // The filebase's files that the listing does not name, one line (and its
  // continuation lines) each, in the areas' order.
  bool addMissing(std::string& added) {
    if (options_.only && options_.only->added.empty()) return true;
    std::unordered_set<std::string> written;
    std::optional<std::int64_t> headerArea;
    bool failed = false;
    if (!records_.forEach([&](const fsys::FileRecord& record) {
          const std::string name = record.name.value_or("");
          if (listed_.count(name) || written.count(name)) return true;
          if (options_.only && !options_.only->added.count(record.id.value_or(0))) return true;
          const std::int64_t area = record.area.value_or(0);
          if (!result_.existed && options_.header && headerArea != area) {
            headerArea = area;
            added += withLineEnds(options_.header(area));
          }
          const std::optional<ContinuationStyle> style = options_.wrap ? std::nullopt : styleFor(nullptr);
          FilesBbsEntry entry = filesBbsEntry(record, options_.layout, options_.wrap);
          for (const std::string& text : entry.problems) problem(record, text);
          if (!entry.listed) return true;
          written.insert(name);
          ++result_.added;
          std::string lines = entry.lines;
          const std::size_t firstEnd = lines.find('\n');
          bool replaced = false;
          const bool authored = style && !authorsLines(record.description.value_or(""), replaced).empty();
          if (style && options_.layout.descriptionStart && (firstEnd > style->width || authored)) {
            lines.clear();
            for (const std::string& line :
                 describe(record, entry.lines.substr(0, firstEnd), record.description.value_or(""), style))
              lines += line + '\n';
          }
          added += withLineEnds(lines);
          return true;
        }))
      failed = true;
    return !failed || filebaseFailed();
  }

  std::string withLineEnds(std::string_view lines) const {
    if (lineEnd_ == "\n") return std::string(lines);
    std::string out;
    for (char c : lines) {
      if (c == '\n') out += '\r';
      out += c;
    }
    return out;
  }

  bool finish(const std::string& added, const std::string& tail) {
    if (held_ && !held_->second.empty() && held_->second.back() != '\n') {
      // The last line has no line end: what is added comes after one, and
      // the rest of the file stays behind it.
      if (!added.empty()) held_->second += lineEnd_ + added;
      held_->first += tail;
      held_->second += tail;
      return flushHeld();
    }
    if (!flushHeld()) return false;
    return (added.empty() || out_.changed("", added, error_)) &&
           (tail.empty() || out_.kept(tail, error_));
  }

  const std::string& path_;
  ListingRecords& records_;
  const ListingEditOptions& options_;
  ListingEditOutput& out_;
  ListingEditResult& result_;
  std::string& error_;
  TextReader reader_;
  std::string raw_;
  std::int32_t column_;
  ContinuationRuns runs_;
  std::string lineEnd_;
  bool seenLineEnd_ = false;
  std::optional<std::pair<std::string, std::string>> held_;
  std::optional<ContinuationStyle> learned_;
  std::unordered_map<std::string, std::size_t> listed_;  // names of known files, how often listed
};

}  // namespace

bool editListing(const std::string& path, ListingRecords& records, const ListingEditOptions& options,
                 ListingEditOutput& out, ListingEditResult& result, std::string& error) {
  result = {};
  error.clear();
  Editor editor(path, records, options, out, result, error);
  return editor.run();
}

}  // namespace tarvick::fsys_tool
