#include "board/parallel_slices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvick {
namespace {

TEST(ParallelSlices, SliceCountKeepsEachSliceLargeEnough) {
  EXPECT_EQ(sliceCount(0, 4, 100), 1u);
  EXPECT_EQ(sliceCount(99, 4, 100), 1u);
  EXPECT_EQ(sliceCount(250, 4, 100), std::min<std::size_t>(2, std::max(1u, std::thread::hardware_concurrency())));
  EXPECT_LE(sliceCount(1000000, 4, 100), 4u);
}

// Every item is worked on exactly once, by the slice it belongs to,
// whatever the count and the number of slices.
TEST(ParallelSlices, EveryItemOnceInItsOwnSlice) {
  for (std::size_t count : {0u, 1u, 7u, 1000u, 1001u}) {
    for (std::size_t slices : {1u, 2u, 3u, 4u}) {
      SCOPED_TRACE(std::to_string(count) + " items in " + std::to_string(slices) + " slices");
      std::vector<std::atomic<int>> seen(count);
      std::vector<std::size_t> sliceOf(count, 99);
      inSlices(count, slices, [&](std::size_t slice, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          ++seen[i];
          sliceOf[i] = slice;
        }
      });
      const std::size_t size = sliceSize(count, slices);
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(seen[i].load(), 1) << i;
        EXPECT_EQ(sliceOf[i], i / size) << i;
      }
    }
  }
}

// What a slice throws is thrown to the caller once every slice has ended.
TEST(ParallelSlices, WhatASliceThrowsReachesTheCaller) {
  for (std::size_t failing : {0u, 2u}) {
    std::atomic<int> done{0};
    EXPECT_THROW(inSlices(300, 3,
                          [&](std::size_t slice, std::size_t, std::size_t) {
                            if (slice == failing) throw std::bad_alloc();
                            ++done;
                          }),
                 std::bad_alloc);
    EXPECT_EQ(done.load(), 2) << failing;
  }
}

}  // namespace
}  // namespace tarvick
