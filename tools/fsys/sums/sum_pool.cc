#include "sums/sum_pool.h"

#include "sums/content_sums.h"

namespace tarvick::fsys_tool {

std::optional<SumVerdict> verdictByStat(const SumJob& job, const FileState& state) {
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

SumPool::SumPool(unsigned jobs) : capacity_(std::size_t{jobs} * 4) {
  if (jobs == 0) jobs = 1;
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

void SumPool::work() {
  for (;;) {
    SumJob job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ready_.wait(lock, [&] { return closing_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      ++running_;
    }
    changed_.notify_all();
    SumDone done = sumJob(std::move(job));
    if (done.verdict != SumVerdict::kUnchanged && done.verdict != SumVerdict::kMissing)
      bytes_.fetch_add(static_cast<std::uint64_t>(done.sums.size), std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_.push_back(std::move(done));
      --running_;
    }
    changed_.notify_all();
  }
}

void SumPool::submit(SumJob job, const std::function<void(SumDone&)>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!done_.empty()) {
      SumDone d = std::move(done_.front());
      done_.pop_front();
      lock.unlock();
      done(d);
      lock.lock();
    }
    if (jobs_.size() < capacity_) break;
    changed_.wait(lock, [&] { return jobs_.size() < capacity_ || !done_.empty(); });
  }
  jobs_.push_back(std::move(job));
  lock.unlock();
  ready_.notify_one();
}

void SumPool::drain(const std::function<void(SumDone&)>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_.empty()) {
    SumDone d = std::move(done_.front());
    done_.pop_front();
    lock.unlock();
    done(d);
    lock.lock();
  }
}

void SumPool::finish(const std::function<void(SumDone&)>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    while (!done_.empty()) {
      SumDone d = std::move(done_.front());
      done_.pop_front();
      lock.unlock();
      done(d);
      lock.lock();
    }
    if (jobs_.empty() && running_ == 0) return;
    changed_.wait(lock, [&] { return !done_.empty() || (jobs_.empty() && running_ == 0); });
  }
}

}  // namespace tarvick::fsys_tool
