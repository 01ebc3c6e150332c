#include "import/ahead_of_time.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

namespace tarvick {
namespace {

// A batch of numbers; clear() keeps its memory, as a batch's must.
struct Numbers {
  std::vector<int> items;
  void clear() { items.clear(); }
};

// Counts to `last`, a number a batch (as many times as `copies`), and notes
// the thread of each call and the batch each one was given.
struct Counter {
  bool produce(Numbers& batch) {
    threads.push_back(std::this_thread::get_id());
    given.push_back(batch.items.size());
    if (made == failAt) throw std::bad_alloc();
    if (made == last) return false;
    batch.items.assign(copies, ++made);
    return true;
  }
  std::size_t copies = 1;
  std::vector<std::size_t> given;  // the size of each batch produce() was given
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
      AheadOfTime<Numbers, Counter> ahead(counter);
      Numbers batch;
      while (ahead.next(batch)) got.push_back(batch.items.at(0));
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
  AheadOfTime<Numbers, Counter> ahead(counter);
  Numbers batch;
  ASSERT_TRUE(ahead.next(batch));
  ASSERT_TRUE(ahead.next(batch));
  EXPECT_EQ(batch.items, std::vector<int>{2});
  EXPECT_THROW(ahead.next(batch), std::bad_alloc);
}

TEST(AheadOfTime, LeftEarlyItWaitsForTheBatchBeingMade) {
  Counter counter;
  counter.last = 100;
  {
    AheadOfTime<Numbers, Counter> ahead(counter);
    Numbers batch;
    ASSERT_TRUE(ahead.next(batch));
  }
  // The second batch was started and finished; nothing after it.
  EXPECT_EQ(counter.made, 2);
}

// A batch handed out is filled again two batches later, emptied but with
// its memory: the producer never sees what it held, and the memory is not
// asked for anew.
TEST(AheadOfTime, FillsTheBatchesHandedBackEmptiedInTheirOwnMemory) {
  Counter counter;
  counter.last = 6;
  counter.copies = 1000;
  std::vector<const int*> memory;
  {
    AheadOfTime<Numbers, Counter> ahead(counter);
    Numbers batch;
    for (int expected = 1; ahead.next(batch); ++expected) {
      ASSERT_EQ(batch.items, std::vector<int>(1000, expected));
      memory.push_back(batch.items.data());
    }
  }
  ASSERT_EQ(memory.size(), 6u);
  for (std::size_t size : counter.given) EXPECT_EQ(size, 0u);
  for (std::size_t i = 2; i < memory.size(); ++i) EXPECT_EQ(memory[i], memory[i - 2]) << i;
}

}  // namespace
}  // namespace tarvick
