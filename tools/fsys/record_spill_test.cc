#include "record_spill.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

// Records of every size the buffers meet: empty, a few bytes, one larger
// than a cursor's buffer, one that ends exactly at its edge.
std::vector<std::string> sampleRecords() {
  std::vector<std::string> records = {"", "a", std::string(300, 'b'), "cd", std::string(60, 'e')};
  for (int i = 0; i < 200; ++i) records.push_back("record " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 17), '\xff'));
  records.push_back(std::string(1 << 17, 'z'));  // beyond the pending buffer and a cursor's
  records.push_back("last");
  return records;
}

TEST(RecordSpill, GivesEveryRecordBackInOrderThroughAnyBuffer) {
  tarvick::testing::TempDir dir;
  RecordSpill file;
  ASSERT_TRUE(file.open(dir.str())) << file.error();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the file has no name in its directory";
  const std::vector<std::string> records = sampleRecords();
  std::vector<std::uint64_t> offsets;
  for (const std::string& r : records) {
    std::uint64_t offset = 0;
    ASSERT_TRUE(file.append(r, offset)) << file.error();
    offsets.push_back(offset);
  }
  ASSERT_TRUE(file.flush()) << file.error();

  for (std::size_t buffer : {std::size_t{1}, std::size_t{70}, std::size_t{64} << 10}) {
    RecordSpill::Cursor cursor(file, 0, file.size(), buffer);
    std::string record;
    std::uint64_t offset = 0;
    std::size_t i = 0;
    while (cursor.next(record, offset)) {
      ASSERT_LT(i, records.size());
      EXPECT_EQ(record, records[i]) << "record " << i << ", buffer " << buffer;
      EXPECT_EQ(offset, offsets[i]);
      ++i;
    }
    EXPECT_TRUE(cursor.done()) << file.error();
    EXPECT_EQ(i, records.size()) << "buffer " << buffer;
  }

  // Two runs read side by side, and a record changed in place.
  ASSERT_TRUE(file.overwrite(offsets[3], 1, "D")) << file.error();
  RecordSpill::Cursor first(file, 0, offsets[3], 64), second(file, offsets[3], offsets[5], 64);
  std::string a, b;
  std::uint64_t at = 0;
  ASSERT_TRUE(first.next(a, at));
  ASSERT_TRUE(second.next(b, at));
  EXPECT_EQ(a, "");
  EXPECT_EQ(b, "cD");
  EXPECT_EQ(at, offsets[3]);
  ASSERT_TRUE(file.read(offsets[2], a)) << file.error();
  EXPECT_EQ(a, records[2]);
  // What lies past the end is an error, not bytes.
  EXPECT_FALSE(file.read(file.size(), a));
  EXPECT_FALSE(file.overwrite(offsets.back(), 4, "x"));
}

TEST(RecordSpill, ADirectoryThatCannotHoldItIsSaid) {
  RecordSpill file;
  EXPECT_FALSE(file.open("/nonexistent/fsys-spill"));
  EXPECT_NE(file.error().find("cannot make a temporary file"), std::string::npos) << file.error();
  EXPECT_NE(file.error().find("/nonexistent/fsys-spill"), std::string::npos) << file.error();
}

}  // namespace
}  // namespace tarvick::fsys_tool
