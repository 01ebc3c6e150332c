#include "listing/listing_feed.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "command.h"
#include "text/ansi_art.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// Older first: the top of the heap is the entry that goes next.
bool newer(const FeedEntry& a, const FeedEntry& b) {
  return a.when != b.when ? a.when > b.when : a.order < b.order;
}

std::string xmlText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A name-based id: two 64-bit FNV-1a hashes of the key, as a UUID (version
// 8, a hash of the maker's choosing), so that the same file gets the same
// id on every run and a reader that keys on ids sees no file twice.
std::string uuidOf(std::string_view key) {
  auto fnv = [key](std::uint64_t hash) {
    for (char c : key) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001B3ULL;
    }
    return hash;
  };
  std::uint64_t high = fnv(0xCBF29CE484222325ULL);
  std::uint64_t low = fnv(0x84222325CBF29CE4ULL);
  high = (high & ~0xF000ULL) | 0x8000ULL;
  low = (low & ~(0xC000ULL << 48)) | (0x8000ULL << 48);
  char text[48];
  std::snprintf(text, sizeof text, "urn:uuid:%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

// The text a reader shows: the terminal's glyphs for control characters,
// but no colour codes, which are instructions and not text.
std::string withoutControlSequences(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = controlSequenceLength(bytes, i);
    if (n == 0) out += bytes[i++];
    i += n;
  }
  return out;
}

std::string absolute(const std::optional<std::string>& siteUrl, const std::string& link) {
  if (!siteUrl) return link;
  std::string base = *siteUrl;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/" + link;
}

}  // namespace

std::string areaFeedName(std::int64_t area) { return "area-" + std::to_string(area) + ".xml"; }

FeedEntry feedEntry(const fsys::FileRecord& file, const ListedArea& area,
                    const std::optional<std::string>& downloadPath, const std::string& page, std::uint64_t order) {
  FeedEntry entry;
  const std::string name = file.name.value_or("");
  const std::int64_t date = file.dateWord.value_or(0);
  const std::int64_t time = file.timeWord.value_or(0);
  entry.when = feedTime(file);
  entry.order = order;
  std::string areaName = "Area " + std::to_string(area.number);
  if (!area.name.empty()) areaName += " \u00b7 " + terminalText(area.name, *area.codePage);
  entry.title = terminalText(name, *area.codePage) + " \u00b7 " + areaName;
  entry.link = page + "#f" + std::to_string(file.id.value_or(0));
  const std::string place = downloadPath && !downloadPath->empty() ? "path\n" + *downloadPath
                            : !area.name.empty()                  ? "name\n" + area.name
                                                                  : "number\n" + std::to_string(area.number);
  entry.id = uuidOf("fsys file\n" + place + "\n" + name + "\n" + std::to_string(date) + "\n" + std::to_string(time));
  const std::string day = dateOf(file.dateWord);
  const std::string clock = file.timeWord ? timeOf(file.timeWord) : "00:00:00";
  entry.updated = (day.size() == 10 ? day : std::string("1980-01-01")) + "T" +
                  (clock.size() == 8 ? clock : std::string("00:00:00")) + "Z";
  entry.content =
      terminalText(withoutControlSequences(pageDescription(file.description.value_or(""))), *area.codePage, true);
  return entry;
}

std::int64_t feedTime(const fsys::FileRecord& file) {
  return (file.dateWord.value_or(0) << 16) | file.timeWord.value_or(0);
}

bool NewestEntries::wouldKeep(std::int64_t when, std::uint64_t order) const {
  if (limit_ == 0) return false;
  if (entries_.size() < limit_) return true;
  FeedEntry probe;
  probe.when = when;
  probe.order = order;
  return newer(probe, entries_.front());
}

void NewestEntries::add(FeedEntry entry) {
  if (limit_ == 0) return;
  if (entries_.size() == limit_) {
    if (!newer(entry, entries_.front())) return;
    std::pop_heap(entries_.begin(), entries_.end(), newer);
    entries_.back() = std::move(entry);
  } else {
    entries_.push_back(std::move(entry));
  }
  std::push_heap(entries_.begin(), entries_.end(), newer);
}

std::vector<FeedEntry> NewestEntries::take() {
  std::vector<FeedEntry> out = std::move(entries_);
  entries_.clear();
  std::sort(out.begin(), out.end(), newer);
  return out;
}

std::string atomFeed(const FeedHead& head, const std::vector<FeedEntry>& entries) {
  std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  out += "<title>" + xmlText(head.title) + "</title>\n";
  out += "<id>" + uuidOf("fsys feed\n" + head.title + "\n" + head.name) + "</id>\n";
  out += "<updated>" + (entries.empty() ? head.updated : entries.front().updated) + "</updated>\n";
  out += "<generator>fsys listing</generator>\n";
  if (head.siteUrl) out += "<link rel=\"self\" href=\"" + xmlText(absolute(head.siteUrl, head.name)) + "\"/>\n";
  out += "<link rel=\"alternate\" type=\"text/html\" href=\"" + xmlText(absolute(head.siteUrl, head.alternate)) +
         "\"/>\n";
  // Atom wants an author for the feed or for every entry: the board.
  out += "<author><name>" + xmlText(head.author) + "</name></author>\n";
  // Two records of one file (the same name, area and time, imported twice)
  // would share an id: the second gets one of its own, as stable as the
  // order of the records.
  std::map<std::string, int> seen;
  for (const FeedEntry& entry : entries) {
    const int copy = ++seen[entry.id];
    const std::string id = copy == 1 ? entry.id : uuidOf(entry.id + "\n" + std::to_string(copy));
    out += "<entry>\n<title>" + xmlText(entry.title) + "</title>\n<link rel=\"alternate\" type=\"text/html\" href=\"" +
           xmlText(absolute(head.siteUrl, entry.link)) + "\"/>\n<id>" + id + "</id>\n<updated>" +
           entry.updated + "</updated>\n";
    if (!entry.content.empty()) out += "<content type=\"text\">" + xmlText(entry.content) + "</content>\n";
    out += "</entry>\n";
  }
  return out + "</feed>\n";
}

}  // namespace tarvick::fsys_tool
