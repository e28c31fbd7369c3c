// Threads for the passes that scale: the count of the user's option, and a loop over a fixed
// set of slots run on that many threads. Results never depend on the count: every pass splits
// its work into blocks fixed by its data alone, and merges their results in the blocks' order.
#ifndef SORVANE_THREADS_H
#define SORVANE_THREADS_H

#include "strict_fp_first.h"

#include <cstdint>
#include <exception>

#ifdef _OPENMP
#include <omp.h>
#endif

// The threads that the passes may use: options(sorvane.threads) where set (a whole number of
// at least 1, else an error), by default OpenMP's own count (OMP_NUM_THREADS, else the cores),
// at most 2 while R CMD check limits cores (_R_CHECK_LIMIT_CORES_), never beyond
// OMP_THREAD_LIMIT; 1 where the package was built without OpenMP, and in a process forked after
// the first call (whose OpenMP threads the fork left behind). Reads R's options: call it on the
// main thread, outside any parallel region.
int PassThreads();

// At most `threads`, and no more than one per `grain` units of a pass's `work`: a thread costs
// microseconds to wake, more than small passes take.
inline int ThreadsFor(int threads, double work, double grain) {
  const double useful = work / grain;
  if (!(useful >= 2)) return 1;
  return useful < threads ? static_cast<int>(useful) : threads;
}

// Whether the calling code runs inside a parallel region, where R must not be called.
inline bool InParallelRegion() {
#ifdef _OPENMP
  return omp_get_level() > 0;
#else
  return false;
#endif
}

// body(index, thread) for every index in [0, count), handed out one at a time to up to
// `threads` threads (thread in [0, threads)); with one thread on the calling thread itself,
// outside any region. Nothing of R may be called by `body` when threads > 1; an exception in
// one index is rethrown once all have ended.
template <typename Body>
void ForEachIndex(std::int64_t count, int threads, Body body) {
#ifdef _OPENMP
  if (threads > 1 && count > 1) {
    std::exception_ptr error = nullptr;
#pragma omp parallel for schedule(dynamic, 1) num_threads(threads)
    for (std::int64_t index = 0; index < count; ++index) {
      try {
        body(index, omp_get_thread_num());
      } catch (...) {
#pragma omp critical(sorvane_index_error)
        if (!error) error = std::current_exception();
      }
    }
    if (error) std::rethrow_exception(error);
    return;
  }
#else
  (void)threads;
#endif
  for (std::int64_t index = 0; index < count; ++index) body(index, 0);
}

// The work of one round of a pass on each thread, in the units of InterruptPoll (a gap, a
// draw): about 5 to 20 milliseconds. The main thread polls R between rounds, never inside one;
// a round ends when its slowest thread is done, so that shorter rounds cost threads their time
// on a busy machine (4 threads took 1.6 times as long with rounds a quarter as long).
constexpr double kRoundWork = 1 << 22;

// A pass gives a thread no less work than this: below it, waking the thread costs more.
constexpr double kThreadGrain = 1 << 16;

#endif
