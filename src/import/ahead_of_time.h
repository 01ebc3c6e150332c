// Batches of work made ready on another thread while the caller works on the
// one before: the import reads listings and directories beside its calls
// into the filebase, which keep their order on the caller's thread.
#pragma once

#include <exception>
#include <future>
#include <optional>
#include <system_error>
#include <utility>

namespace tarvick {

// `Producer` has `bool produce(Batch&)`, which fills the next batch and
// returns false when there is none. It is called for one batch at a time,
// in order, never on two threads at once, so its state needs no lock; every
// call happens before the batch it made is handed out. The batch it is
// given is the one the caller was handed the time before, or a new one:
// `Batch::clear()` empties it and keeps its memory, so that batch after
// batch fills memory that is already the process's instead of asking the
// system for new pages (and giving them back) each time.
template <typename Batch, typename Producer>
class AheadOfTime {
 public:
  explicit AheadOfTime(Producer& producer) : producer_(producer) { start(); }
  // Waits for a batch still being made (the future's destructor does).
  ~AheadOfTime() = default;
  AheadOfTime(const AheadOfTime&) = delete;
  AheadOfTime& operator=(const AheadOfTime&) = delete;

  // The next batch, and the one after it started; false at the end. What
  // the producer threw (no memory) is thrown here.
  bool next(Batch& batch) {
    std::optional<Batch> ready = pending_.get();
    if (!ready) return false;
    std::swap(batch, *ready);
    spare_ = std::move(*ready);
    start();
    return true;
  }

 private:
  void start() {
    auto make = [this]() -> std::optional<Batch> {
      Batch batch = std::move(spare_);
      batch.clear();
      if (!producer_.produce(batch)) return std::nullopt;
      return batch;
    };
    try {
      pending_ = std::async(std::launch::async, make);
    } catch (const std::system_error&) {
      // No thread to be had: the batch is made when it is asked for.
      pending_ = std::async(std::launch::deferred, make);
    }
  }

  Producer& producer_;
  Batch spare_;  // the batch handed out before, to be filled again
  std::future<std::optional<Batch>> pending_;
};

}  // namespace tarvick
