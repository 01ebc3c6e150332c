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
// call happens before the batch it made is handed out.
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
    batch = std::move(*ready);
    start();
    return true;
  }

 private:
  void start() {
    auto make = [this]() -> std::optional<Batch> {
      Batch batch;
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
  std::future<std::optional<Batch>> pending_;
};

}  // namespace tarvick
