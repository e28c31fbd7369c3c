// Threads for the passes that scale: the count of the user's option, and a loop over a fixed
// set of slots run on that many threads. Results never depend on the count: every pass splits
// its work into blocks fixed by its data alone, and merges their results in the blocks' order.
//
// The threads are the package's own, kept by the process that started them: a process may
// fork at any time between calls (the workers of parallel::mclapply()), whatever another
// package's OpenMP has left behind, and a child starts threads of its own; a thread that cannot
// be started leaves its share of a loop to the others.
#ifndef SORVANE_THREADS_H
#define SORVANE_THREADS_H

#include "strict_fp_first.h"

#include <cstdint>
#include <functional>
#include <utility>

// The threads that the passes may use: options(sorvane.threads) where set (a whole number of
// at least 1, else an error), by default OMP_NUM_THREADS where it is a whole number of at
// least 1, else half the cores; at most 2 while R CMD check limits cores
// (_R_CHECK_LIMIT_CORES_), never beyond OMP_THREAD_LIMIT nor the cores the process may run
// on; 1 in a process forked after the package was loaded. Reads R's options: call it on the
// main thread, outside any loop of ForEachIndex().
int PassThreads();

// Arranges that a process forked from this one runs its passes on one thread: the workers of
// parallel::mclapply() each take a core of their own already. Called once, when R loads the
// package.
void WatchForks();

// Ends the threads of the loops; called when R unloads the package's code.
void StopThreads();

// At most `threads`, and no more than one per `grain` units of a pass's `work`: a thread costs
// microseconds to start, more than small passes take.
inline int ThreadsFor(int threads, double work, double grain) {
  const double useful = work / grain;
  if (!(useful >= 2)) return 1;
  return useful < threads ? static_cast<int>(useful) : threads;
}

// Whether the calling code runs within a loop of ForEachIndex() on several threads, where R
// must not be called.
bool InParallelRegion();

using IndexBody = std::function<void(std::int64_t index, int thread)>;

// ForEachIndex() on more than one thread.
void ForEachIndexOnThreads(std::int64_t count, int threads, const IndexBody& body);

// body(index, thread) for every index in [0, count), handed out one at a time to up to
// `threads` threads (thread in [0, threads)), the calling thread among them; with one thread
// on the calling thread alone. Nothing of R may be called by `body` when threads > 1; the
// first exception thrown by `body` is rethrown once every thread has ended, and no index is
// begun after it.
template <typename Body>
void ForEachIndex(std::int64_t count, int threads, Body body) {
  if (threads > 1 && count > 1) {
    ForEachIndexOnThreads(count, threads, IndexBody(std::move(body)));
    return;
  }
  for (std::int64_t index = 0; index < count; ++index) body(index, 0);
}

// The work of one round of a pass on each thread, in the units of InterruptPoll (a gap, a
// draw): about 5 to 20 milliseconds. The main thread polls R between rounds, never inside one;
// a round ends when its slowest thread is done, so that shorter rounds cost threads their time
// on a busy machine (4 threads took 1.6 times as long with rounds a quarter as long).
constexpr double kRoundWork = 1 << 22;

// A pass gives a thread no less work than this: below it, starting the thread costs more.
constexpr double kThreadGrain = 1 << 16;

#endif
