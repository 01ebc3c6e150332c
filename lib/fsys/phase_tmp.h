/*
 * Prints timing marks to stderr when TARVICK_PHASES is set, even to an empty value: wall seconds
 * since static initialization, then the calling thread's CPU seconds.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
inline const auto kPhaseT0 = std::chrono::steady_clock::now();
inline void phaseMark(const char* what) {
  static const bool on = std::getenv("TARVICK_PHASES") != nullptr;
  if (!on) return;

  auto t = std::chrono::steady_clock::now();
  timespec c; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
  std::fprintf(stderr, "%8.4f cpu %8.4f %s\n", std::chrono::duration<double>(t - kPhaseT0).count(), static_cast<double>(c.tv_sec) + static_cast<double>(c.tv_nsec) / 1e9, what);
}
