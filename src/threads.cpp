// The thread count of the passes and the loop that runs them on threads (threads.h).
#include "strict_fp.h"

#include <Rcpp.h>

#include "threads.h"

#include <algorithm>
#include <atomic>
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
    throw std::invalid_argument(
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
    in_loop = false;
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

}  // namespace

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
  std::vector<std::thread> started;
  started.reserve(helpers);
  for (int t = 1; t <= helpers; ++t) {
    try {
      started.emplace_back([&loop, t] { loop.Run(t); });
    } catch (const std::system_error&) {
      break;  // the system has no more threads to give: the threads started share the loop
    }
  }
  loop.Run(0);
  for (std::thread& thread : started) thread.join();
  loop.RethrowAnyError();
}

#include "strict_fp_end.h"
