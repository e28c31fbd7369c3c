// The thread count of the passes and the loop that runs them on threads (threads.h).
#include "strict_fp.h"

#include <Rcpp.h>

#include "routine_arguments.h"
#include "threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

// Set in a child that a fork made after the package was loaded.
bool forked = false;

void InForkedChild() { forked = true; }

// Set on every thread of a loop of ForEachIndexOnThreads() while it runs, the calling one too.
thread_local bool in_loop = false;

// The cores this process may run on: its CPU affinity where the system tells it (a container
// or taskset may allow fewer than the machine has), else what the standard library reports.
int AvailableCores() {
#if defined(__linux__) && defined(CPU_COUNT)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count >= 1) return count;
  }
#endif
  const unsigned reported = std::thread::hardware_concurrency();
  return reported >= 1 ? static_cast<int>(std::min<unsigned>(reported, 1u << 16)) : 1;
}

// An environment variable that holds a whole number of at least 1 (OMP_NUM_THREADS may list a
// count for each level of nesting: the first one counts); 0 where it is unset or holds
// anything else.
int PositiveCountIn(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return 0;
  while (*value == ' ') ++value;
  if (*value < '0' || *value > '9') return 0;
  errno = 0;
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  while (*end == ' ') ++end;
  if (errno != 0 || count < 1 || (*end != '\0' && *end != ',')) return 0;
  return static_cast<int>(std::min<long>(count, 1L << 16));
}

// R CMD check --as-cran sets _R_CHECK_LIMIT_CORES_ (to TRUE, or a count such as "2"), and
// CRAN's policy allows a package two cores in its checks.
bool ChecksLimitCores() {
  const char* value = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (value == nullptr || *value == '\0') return false;
  return std::strcmp(value, "false") != 0 && std::strcmp(value, "FALSE") != 0;
}

// OMP_NUM_THREADS where it holds a valid count, as for any program that uses threads; else
// half the cores (as data.table does), so that a package called from parallel workers or beside
// other work does not take the whole machine.
int DefaultThreads(int cores) {
  const int asked = PositiveCountIn("OMP_NUM_THREADS");
  return asked > 0 ? asked : std::max(1, cores / 2);
}

// options(sorvane.threads): 0 where unset, else a whole number of at least 1.
double OptionThreads() {
  const SEXP option = Rf_GetOption1(Rf_install("sorvane.threads"));
  if (Rf_isNull(option)) return 0;
  const bool number = (TYPEOF(option) == INTSXP || TYPEOF(option) == REALSXP) &&
                      !Rf_isObject(option) && Rf_xlength(option) == 1;
  const double value = number ? Rf_asReal(option) : NA_REAL;
  if (!(value >= 1 && value < R_PosInf) || value != std::floor(value)) {
    throw sorvane_error_argument(
        "`options(sorvane.threads)` must be a whole number of at least 1, or NULL for the "
        "default.");
  }
  return value;
}

// Runs the indices of one loop on one thread until they are all taken or one has failed.
class IndexLoop {
 public:
  IndexLoop(std::int64_t count, const IndexBody& body) : count_(count), body_(body) {}

  void Run(int thread) {
    const bool outer = in_loop;
    in_loop = true;
    for (;;) {
      if (failed_.load(std::memory_order_relaxed)) break;
      const std::int64_t index = next_.fetch_add(1, std::memory_order_relaxed);
      if (index >= count_) break;
      try {
        body_(index, thread);
      } catch (...) {
        const std::lock_guard<std::mutex> lock(error_mutex_);
        if (!error_) error_ = std::current_exception();
        failed_.store(true, std::memory_order_relaxed);
      }
    }
    in_loop = outer;
  }

  void RethrowAnyError() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  const std::int64_t count_;
  const IndexBody& body_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex error_mutex_;
  std::exception_ptr error_ = nullptr;
};

// The threads that run the loops beside the calling thread, kept from loop to loop: waking one
// costs microseconds, starting one tens of them, which loops of a millisecond would feel. The
// pool belongs to the process that started it: a child forked from that process has none of
// its threads, and starts a pool of its own should it need one (it leaves the parent's pool
// untouched, locks and all, as the fork left it).
class ThreadPool {
 public:
  // Runs `loop` on the calling thread (as thread 0) and up to `helpers` threads of the pool,
  // as many as could be started.
  void Run(IndexLoop& loop, int helpers) {
    std::unique_lock<std::mutex> lock(mutex_);
    Grow(helpers);
    helpers = std::min(helpers, static_cast<int>(workers_.size()));
    loop_ = &loop;
    joining_ = helpers;
    running_ = helpers;
    ++generation_;
    lock.unlock();
    wake_.notify_all();
    loop.Run(0);
    lock.lock();
    done_.wait(lock, [this] { return running_ == 0; });
    loop_ = nullptr;
  }

  // Ends and joins every thread (before the package's code is unloaded).
  void Stop() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    stopping_ = false;
  }

 private:
  // Starts threads until there are `helpers`, or the system gives no more.
  void Grow(int helpers) {
    while (static_cast<int>(workers_.size()) < helpers) {
      const int thread = static_cast<int>(workers_.size()) + 1;
      try {
        workers_.emplace_back([this, thread] { Work(thread); });
      } catch (const std::system_error&) {
        return;  // the threads there are share the loop
      }
    }
  }

  void Work(int thread) {
    std::uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
      if (stopping_) return;
      seen = generation_;
      if (thread > joining_) continue;
      IndexLoop* const loop = loop_;
      lock.unlock();
      loop->Run(thread);
      lock.lock();
      if (--running_ == 0) done_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::vector<std::thread> workers_;
  IndexLoop* loop_ = nullptr;
  int joining_ = 0;  // the threads 1..joining_ take part in the loop of this generation
  int running_ = 0;  // those of them still at it
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

// The pool of this process, and the process that started it.
ThreadPool* pool = nullptr;
long pool_process = 0;

long ThisProcess() {
#if defined(_WIN32)
  return 1;
#else
  return static_cast<long>(getpid());
#endif
}

// One loop at a time runs on the pool; another (a loop that a helper thread of the package
// starts while the main thread runs one) runs on its calling thread alone.
std::mutex pool_in_use;

}  // namespace

void StopThreads() {
  if (pool != nullptr && pool_process == ThisProcess()) {
    pool->Stop();
    delete pool;
  }
  pool = nullptr;
}

void WatchForks() {
#if !defined(_WIN32)
  static const bool watching = pthread_atfork(nullptr, nullptr, InForkedChild) == 0;
  (void)watching;
#endif
}

int PassThreads() {
  const double option = OptionThreads();  // checked in a forked child too
  if (forked) return 1;
  const int cores = AvailableCores();
  double threads = option > 0 ? option : DefaultThreads(cores);
  if (ChecksLimitCores()) threads = std::min(threads, 2.0);
  const int limit = PositiveCountIn("OMP_THREAD_LIMIT");
  if (limit > 0) threads = std::min(threads, static_cast<double>(limit));
  threads = std::min(threads, static_cast<double>(cores));
  return std::max(1, static_cast<int>(threads));
}

bool InParallelRegion() { return in_loop; }

void ForEachIndexOnThreads(std::int64_t count, int threads, const IndexBody& body) {
  IndexLoop loop(count, body);
  const int helpers = static_cast<int>(std::min<std::int64_t>(threads, count)) - 1;
  // (a loop within a loop runs where it is: its thread holds the pool already)
  std::unique_lock<std::mutex> only(pool_in_use, std::defer_lock);
  if (in_loop || !only.try_lock()) {
    loop.Run(0);
  } else {
    if (pool == nullptr || pool_process != ThisProcess()) {
      pool = new ThreadPool();  // a parent's pool, left by a fork, is never touched
      pool_process = ThisProcess();
    }
    pool->Run(loop, helpers);
  }
  loop.RethrowAnyError();
}

#include "strict_fp_end.h"
