#include "commands/duplicate_merge.h"

namespace tarvick::fsys_tool {

MergePlan planMerge(const std::vector<fsys::FileRecord>& records) {
  MergePlan plan;
  if (records.empty()) return plan;
  const fsys::FileRecord& kept = records.front();
  const fsys::FileRecord& newest = records.back();
  plan.kept = *kept.id;
  for (std::size_t i = 1; i < records.size(); ++i) plan.removed.push_back(*records[i].id);

  plan.fileFrom = *newest.id;
  plan.values.size = newest.size;
  plan.values.dateWord = newest.dateWord;
  plan.values.timeWord = newest.timeWord;
  plan.values.downloadable = newest.downloadable;
  plan.values.listed = newest.listed;
  for (const fsys::FileRecord& r : records) plan.spellings = plan.spellings || r.name != newest.name;
  if (newest.name != kept.name) plan.values.name = newest.name;

  plan.downloadsFrom = plan.kept;
  for (const fsys::FileRecord& r : records)
    if (r.downloads && (!plan.values.downloads || *r.downloads > *plan.values.downloads)) {
      plan.values.downloads = r.downloads;
      plan.downloadsFrom = *r.id;
    }

  for (auto r = records.rbegin(); r != records.rend(); ++r)
    if (r->description && !r->description->empty()) {
      plan.descriptionFrom = *r->id;
      if (r->description != kept.description) plan.values.description = r->description;
      break;
    }
  return plan;
}

}  // namespace tarvick::fsys_tool
