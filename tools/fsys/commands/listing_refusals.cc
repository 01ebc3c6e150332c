/*
 * Each refusal is built as text: an empty string means no objection, anything else is the sentence
 * to show the sysop. The layout check measures the listing against the columns of the settings
 * with the directory's files at hand, and the overload that takes a directory name prepares that
 * search and hands over to the other. The change check compares the listing's modification time
 * with the moment the last import began, both in nanoseconds. dryRun alters the wording alone, not
 * the decision.
 */
#include "commands/listing_refusals.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>

#include "board/directory_search.h"
#include "check/layout_fit.h"
#include "check/layout_report.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::int64_t kNanoseconds = 1'000'000'000;

std::string leftAsItIs(bool dryRun) { return dryRun ? "--in-place would leave it as it is" : "left as it is"; }

// A moment in local time to the second, as a sysop compares it with ls -l.
std::string localSecond(std::int64_t nanoseconds) {
  // The division drops the fraction, so two moments within one second print alike although
  // changeRefusal tells them apart.
  const auto seconds = static_cast<std::time_t>(nanoseconds / kNanoseconds);
  std::tm local{};
  // The question mark is what remains when localtime_r cannot convert the value.
  char text[32] = "?";
  if (::localtime_r(&seconds, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

std::string layoutRefusal(const Settings& settings, const std::string& directory, const std::string& path,
                          const std::string& downloadPath,
                          const std::string& parameterFile, bool dryRun,
                          const std::function<bool(std::string_view)>& stored) {
  std::unique_ptr<DirectorySearch> search = makeDiskDirectorySearch();
  // The other overload expects a search that is already inside the directory.
  search->enterDirectory(directory);
  return layoutRefusal(settings, *search, path, downloadPath, parameterFile, dryRun, stored);
}

std::string layoutRefusal(const Settings& settings, DirectorySearch& search, const std::string& path,
                          const std::string& downloadPath, const std::string& parameterFile, bool dryRun,
                          const std::function<bool(std::string_view)>& stored) {
  const LayoutReport report = measureLayout(settings, path, downloadPath, search, stored);
  // A listing that could not be measured gives no refusal, just like one that fits.
  if (!report.measured || report.fits) return {};
  return path + ": the columns of " + parameterFile + " do not fit it (" + layoutMisfitSummary(report) + "): " +
         leftAsItIs(dryRun) +
         ", so that no entry is written across its other fields; fsys check shows the columns that fit, "
         "--despite-layout writes it all the same";
}

std::string changeRefusal(const std::string& path, const fsys::FilebaseReader& reader, bool dryRun) {
  struct stat info {};
  // A listing that cannot be looked at is the editor's to report.
  if (::stat(path.c_str(), &info) != 0) return {};
  // Widened to 64 bits before the multiplication; 5 s and 20 ns become 5000000020.
  const std::int64_t changed =
      static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds + info.st_mtim.tv_nsec;
  const std::optional<std::int64_t> began = reader.lastImportBegan();
  // Strictly earlier: a change at the very nanosecond the import began is refused too.
  if (began && changed < *began) return {};
  const std::string advice = "; run tarvick first to take it in (--despite-changes writes over it)";
  if (!began)
    return path + ": no import noted when it began (" + reader.path() +
           "-imported, which tarvick writes after each import), so whether the filebase holds this listing's "
           "last change is not known: " + leftAsItIs(dryRun) + advice;
  return path + " changed at " + localSecond(changed) + ", after the last import began (" + localSecond(*began) +
         "): " + leftAsItIs(dryRun) + ", so that the change is not written over with the filebase's older text" +
         advice;
}

}  // namespace tarvick::fsys_tool
