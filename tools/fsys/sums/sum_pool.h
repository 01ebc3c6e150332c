// Files summed in parallel: the caller hands in files a batch at a time
// and takes back what became of each, batch by batch in the order they are
// done. A batch is a few files (or one large one): a thread's wake-up for
// each file of an unchanged board cost more than its stat. The batches
// waiting are bounded, so that a board of a million files is never held; a
// file whose stored sums still hold by a stat is not read.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fsys/records.h"
#include "sums/content_sums.h"

namespace tarvick::fsys_tool {

struct SumJob {
  std::int64_t id = 0;
  std::string path;
  std::optional<fsys::FileSums> stored;
  // Read the file even when its size and time are those stored, and
  // compare: the stored sums are then never replaced.
  bool verify = false;
  // What the caller names the file by, carried along for its report.
  std::optional<std::int64_t> area;
  std::string name;
};

enum class SumVerdict {
  kUnchanged,      // size and time as stored: not read (without verify)
  kSummed,         // read; `sums` to be stored
  kChangedInRead,  // it changed while it was read: nothing to store
  kMissing,        // no regular file at the path (`error`)
  kUnreadable,     // it could not be read (`error`)
  kVerified,       // verify: read, and the content is the one stored
  kRotten,         // verify: same size and time, another content
  kChangedSince,   // verify: size or time differ from those stored
  kNotSummed,      // verify: nothing stored to compare with
};

struct SumDone {
  SumJob job;
  SumVerdict verdict = SumVerdict::kUnchanged;
  fsys::FileSums sums;
  int error = 0;
};

// What a stat of the file tells without reading it (unchanged, or for
// verify: not summed, changed since), or nothing when it must be read.
std::optional<SumVerdict> verdictByStat(const SumJob& job, const FileState& state);

// What one file becomes, on the thread that takes it.
SumDone sumJob(SumJob job);

class SumPool {
 public:
  explicit SumPool(unsigned jobs);
  ~SumPool();  // waits for the threads
  SumPool(const SumPool&) = delete;
  SumPool& operator=(const SumPool&) = delete;

  // Hands in a batch of files; while the queue is full, passes what is
  // done to `done` (on the caller's thread) until there is room.
  void submit(std::vector<SumJob> batch, const std::function<void(SumDone&)>& done);
  // Waits for every file handed in, passing each to `done`.
  void finish(const std::function<void(SumDone&)>& done);
  // Bytes read so far by all threads, for the progress line.
  std::uint64_t bytesRead() const { return bytes_.load(std::memory_order_relaxed); }

 private:
  void work();
  std::size_t capacity_ = 1;
  std::mutex mutex_;
  std::condition_variable ready_;    // a job to take, or the end
  std::condition_variable changed_;  // a job taken or done
  std::deque<std::vector<SumJob>> jobs_;
  std::deque<std::vector<SumDone>> done_;
  std::size_t running_ = 0;
  bool closing_ = false;
  std::atomic<std::uint64_t> bytes_{0};
  std::vector<std::thread> threads_;
};

}  // namespace tarvick::fsys_tool
