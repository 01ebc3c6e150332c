#include "archives/libarchive_loader.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

TEST(LibArchiveLoaderTest, ALibraryThatCannotBeLoadedIsAnErrorThatNamesItAndTheLoadersReason) {
  std::string error;
  EXPECT_EQ(loadLibArchive("libtarvick-no-such-library.so.0", error), nullptr);
  EXPECT_EQ(error.rfind("cannot load libtarvick-no-such-library.so.0, the library fsys reads archives with: ", 0), 0u)
      << error;
  EXPECT_NE(error.find("cannot open shared object file"), std::string::npos) << error;

  // A library that loads but is not libarchive: the first function it
  // lacks is the reason, and nothing of it is handed out.
  error.clear();
  EXPECT_EQ(loadLibArchive("libm.so.6", error), nullptr);
  EXPECT_EQ(error.rfind("cannot load libm.so.6, ", 0), 0u) << error;
  EXPECT_NE(error.find("archive_read_new"), std::string::npos) << error;
}

}  // namespace
}  // namespace tarvick::fsys_tool
