// Work on the items of a range cut into slices, one thread a slice: the
// import's system calls (a stat per directory entry) and text work (the
// reflow of a batch of descriptions) are independent item by item.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace tarvick {

// How many slices `count` items make: at most `maxThreads` (and the
// machine's threads), each of at least `leastPerSlice` items; one when
// there are fewer.
inline std::size_t sliceCount(std::size_t count, unsigned maxThreads, std::size_t leastPerSlice) {
  std::size_t threads = std::min<std::size_t>(maxThreads, std::max(1u, std::thread::hardware_concurrency()));
  return std::max<std::size_t>(1, std::min(threads, count / std::max<std::size_t>(1, leastPerSlice)));
}

// The items of a slice but the last, when `count` items make `slices`.
inline std::size_t sliceSize(std::size_t count, std::size_t slices) {
  slices = std::max<std::size_t>(1, slices);
  return (count + slices - 1) / slices;
}

// Calls work(slice, begin, end) for each of `slices` slices of [0, count),
// in slices of equal size but the last; the caller's thread takes the
// first, helper threads the others, and the caller takes whatever a
// thread could not be started for. Returns when every slice is done; what
// a slice threw (no memory) is thrown then.
template <typename Work>
void inSlices(std::size_t count, std::size_t slices, Work&& work) {
  slices = std::max<std::size_t>(1, slices);
  const std::size_t size = sliceSize(count, slices);
  std::vector<std::exception_ptr> thrown(slices);
  std::vector<std::thread> helpers;
  std::size_t started = 1;  // the first slice is this thread's own
  try {
    helpers.reserve(slices - 1);  // so that no thread is started into a vector that then fails to grow
    for (; started < slices; ++started) {
      const std::size_t begin = std::min(started * size, count);
      helpers.emplace_back([&work, &thrown, started, begin, end = std::min(begin + size, count)] {
        try {
          work(started, begin, end);
        } catch (...) {
          thrown[started] = std::current_exception();
        }
      });
    }
  } catch (const std::exception&) {
    // No more threads to be had (std::system_error, or no memory for one):
    // this thread takes the rest as well.
  }
  try {
    work(std::size_t{0}, std::size_t{0}, std::min(size, count));
  } catch (...) {
    thrown[0] = std::current_exception();
  }
  for (std::thread& helper : helpers) helper.join();
  for (const std::exception_ptr& exception : thrown)
    if (exception) std::rethrow_exception(exception);
  for (std::size_t slice = started; slice < slices; ++slice) {
    const std::size_t begin = std::min(slice * size, count);
    work(slice, begin, std::min(begin + size, count));
  }
}

}  // namespace tarvick
