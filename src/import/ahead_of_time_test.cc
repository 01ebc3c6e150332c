#include "import/ahead_of_time.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

namespace tarvick {
namespace {

// Counts to `last`, a number a batch, and notes the thread of each call.
struct Counter {
  bool produce(int& batch) {
    threads.push_back(std::this_thread::get_id());
    if (made == failAt) throw std::bad_alloc();
    if (made == last) return false;
    batch = ++made;
    return true;
  }
  int made = 0;
  int last = 0;
  int failAt = -1;
  std::vector<std::thread::id> threads;
};

TEST(AheadOfTime, HandsOutEveryBatchInOrderMadeOnAnotherThread) {
  for (int last : {0, 1, 5}) {
    Counter counter;
    counter.last = last;
    std::vector<int> got;
    {
      AheadOfTime<int, Counter> ahead(counter);
      int batch = 0;
      while (ahead.next(batch)) got.push_back(batch);
    }
    std::vector<int> expected;
    for (int i = 1; i <= last; ++i) expected.push_back(i);
    EXPECT_EQ(got, expected) << last;
    // One call per batch and one that found the end, none on this thread.
    ASSERT_EQ(counter.threads.size(), static_cast<std::size_t>(last) + 1) << last;
    for (std::thread::id id : counter.threads) EXPECT_NE(id, std::this_thread::get_id()) << last;
  }
}

TEST(AheadOfTime, WhatTheProducerThrowsIsThrownByNext) {
  Counter counter;
  counter.last = 10;
  counter.failAt = 2;
  AheadOfTime<int, Counter> ahead(counter);
  int batch = 0;
  ASSERT_TRUE(ahead.next(batch));
  ASSERT_TRUE(ahead.next(batch));
  EXPECT_EQ(batch, 2);
  EXPECT_THROW(ahead.next(batch), std::bad_alloc);
}

TEST(AheadOfTime, LeftEarlyItWaitsForTheBatchBeingMade) {
  Counter counter;
  counter.last = 100;
  {
    AheadOfTime<int, Counter> ahead(counter);
    int batch = 0;
    ASSERT_TRUE(ahead.next(batch));
  }
  // The second batch was started and finished; nothing after it.
  EXPECT_EQ(counter.made, 2);
}

}  // namespace
}  // namespace tarvick
