/*
 * Settles what became of each file, by a stat alone where that is enough and by reading it
 * otherwise, on a fixed set of worker threads. Batches pass from submit through jobs_ to a worker,
 * whose results return as one batch through done_, emptied on the caller's thread inside submit
 * and finish. One mutex guards both queues, running_ and closing_; ready_ wakes workers and
 * changed_ the caller.
 */
#include "sums/sum_pool.h"

#include "sums/content_sums.h"

namespace tarvick::fsys_tool {

std::optional<SumVerdict> verdictByStat(const SumJob& job, const FileState& state) {
  // With nothing stored this is false, so a plain job falls through to nullopt and is read. Equal
  // size and time give kUnchanged without verify but nullopt with it, as only a read can tell
  // kVerified from kRotten.
  const bool same = job.stored && job.stored->size == state.size && job.stored->mtimeNs == state.mtimeNs;
  if (job.verify && !job.stored) return SumVerdict::kNotSummed;
  if (job.verify && !same) return SumVerdict::kChangedSince;
  if (!job.verify && same) return SumVerdict::kUnchanged;
  return std::nullopt;
}

SumDone sumJob(SumJob job) {
  SumDone done;
  FileState state;
  if (!statFile(job.path, state, done.error)) {
    done.verdict = SumVerdict::kMissing;
    done.job = std::move(job);
    return done;
  }
  if (const std::optional<SumVerdict> byStat = verdictByStat(job, state)) {
    done.verdict = *byStat;
  } else {
    SumResult result = sumFile(job.path, state);
    done.error = result.error;
    switch (result.outcome) {
      case SumOutcome::kSummed:
        done.sums = std::move(result.sums);
        // With verify, job.stored is set here: verdictByStat has already answered kNotSummed for a
        // job without it.
        done.verdict = !job.verify ? SumVerdict::kSummed
                       : done.sums == *job.stored ? SumVerdict::kVerified
                                                  : SumVerdict::kRotten;
        break;
      case SumOutcome::kChanged: done.verdict = SumVerdict::kChangedInRead; break;
      case SumOutcome::kUnreadable: done.verdict = SumVerdict::kUnreadable; break;
    }
  }
  done.job = std::move(job);
  return done;
}

SumPool::SumPool(unsigned jobs) {
  if (jobs == 0) jobs = 1;
  // The bound counts batches, not files: 3 threads allow 12 waiting batches.
  capacity_ = std::size_t{jobs} * 4;
  for (unsigned i = 0; i < jobs; ++i) threads_.emplace_back([this] { work(); });
}

SumPool::~SumPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
  }
  ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

namespace {

// Passes each of the batches done to `done` without the lock, which is
// held again on return.
void passDone(std::unique_lock<std::mutex>& lock, std::deque<std::vector<SumDone>>& batches,
              const std::function<void(SumDone&)>& done) {
  while (!batches.empty()) {
    std::vector<SumDone> batch = std::move(batches.front());
    batches.pop_front();
    lock.unlock();
    for (SumDone& d : batch) done(d);
    lock.lock();
  }
}

}  // namespace

void SumPool::work() {
  for (;;) {
    std::vector<SumJob> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      // Reached with an empty queue only when closing_ is set, so batches still queued are worked
      // off before the threads end.
      if (jobs_.empty()) return;
      batch = std::move(jobs_.front());
      jobs_.pop_front();
      // Raised under the same lock as the pop, or finish could see no jobs and none running while
      // this batch is in hand.
      ++running_;
    }
    changed_.notify_all();
    std::vector<SumDone> results;
    results.reserve(batch.size());
    for (SumJob& job : batch) {
      results.push_back(sumJob(std::move(job)));
      const SumDone& done = results.back();
      if (done.verdict != SumVerdict::kUnchanged && done.verdict != SumVerdict::kMissing)
        bytes_.fetch_add(static_cast<std::uint64_t>(done.sums.size), std::memory_order_relaxed);
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(std::move(results));
      --running_;
    }
    changed_.notify_all();
  }
}

void SumPool::submit(std::vector<SumJob> batch, const std::function<void(SumDone&)>& done) {
  if (batch.empty()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    passDone(lock, done_, done);
    if (jobs_.size() < capacity_) break;
    // Finished batches end the wait too, so they are passed on while the queue is still full.
    changed_.wait(lock, [&] { return jobs_.size() < capacity_ || !done_.empty(); });
  }
  jobs_.push_back(std::move(batch));
  lock.unlock();
  ready_.notify_one();
}

void SumPool::finish(const std::function<void(SumDone&)>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    passDone(lock, done_, done);
    // passDone returns holding the lock with done_ seen empty, so no result can slip in before
    // this test.
    if (jobs_.empty() && running_ == 0) return;
    changed_.wait(lock, [&] { return !done_.empty() || (jobs_.empty() && running_ == 0); });
  }
}

}  // namespace tarvick::fsys_tool
