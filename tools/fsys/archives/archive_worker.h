// Reading uploaded archives in a process of their own, bounded in memory
// and in time. libarchive builds some formats' whole entry table before it
// hands back the first header (a 7z of 11 KB can name 20 million entries,
// 1.8 GB of them), and some coders are slow by design (PPMd of a high
// order): no limit of the reader's own can stop either. So each archive is
// read by a worker process, fsys itself started with kArchiveWorkerArgument,
// whose address space is capped (RLIMIT_AS) and which is killed when one
// archive takes longer than its time. An archive that meets either bound is
// skipped with the reason; the worker is started anew for the next one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "archives/diz_reader.h"

namespace tarvick::fsys_tool {

// The argument that makes fsys a worker (main.cc): it reads requests on
// standard input and answers on standard output until its input ends.
inline constexpr const char* kArchiveWorkerArgument = "--archive-worker";

struct ArchiveBounds {
  // The worker's whole address space, its program and libraries included
  // (about 30 MiB of it before it reads a byte).
  std::uint64_t memoryBytes = std::uint64_t{256} << 20;
  // One archive, from the request to the answer.
  std::chrono::milliseconds time{10000};
};

class BoundedArchiveReader {
 public:
  // `worker`: the program to start (fsys itself, /proc/self/exe); empty
  // reads in this process, without the bounds (the in-process tests).
  BoundedArchiveReader(std::string worker, ArchiveBounds bounds, DizLimits limits = {});
  ~BoundedArchiveReader();  // ends the worker
  BoundedArchiveReader(const BoundedArchiveReader&) = delete;
  BoundedArchiveReader& operator=(const BoundedArchiveReader&) = delete;

  // What readDizFile(path) gives, or kTooMuchMemory / kTooSlow.
  DizResult read(const std::string& path);

 private:
  bool start(std::string& error);
  void stop(bool kill);

  std::string worker_;
  ArchiveBounds bounds_;
  DizLimits limits_;
  pid_t pid_ = -1;
  int socket_ = -1;
};

// The worker's side; its exit code.
int runArchiveWorker();

}  // namespace tarvick::fsys_tool
