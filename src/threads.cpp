// The thread count of the passes (threads.h).
#include "strict_fp.h"

#include <Rcpp.h>

#include "threads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#if defined(_OPENMP) && !defined(_WIN32)
#include <pthread.h>
#endif

namespace {

// OpenMP's threads do not survive a fork: in a child of a process that has used them (the
// workers of parallel::mclapply(), say), a parallel region waits for them forever. A child that
// a fork made after the first pass runs its passes on one thread.
bool forked = false;

void InForkedChild() { forked = true; }

void WatchForks() {
#if defined(_OPENMP) && !defined(_WIN32)
  static const bool watching = pthread_atfork(nullptr, nullptr, InForkedChild) == 0;
  (void)watching;
#endif
}

// R CMD check --as-cran sets _R_CHECK_LIMIT_CORES_ (to TRUE, or a count such as "2"), and
// CRAN's policy allows a package two cores in its checks.
bool ChecksLimitCores() {
  const char* value = std::getenv("_R_CHECK_LIMIT_CORES_");
  if (value == nullptr || *value == '\0') return false;
  return std::strcmp(value, "false") != 0 && std::strcmp(value, "FALSE") != 0;
}

// OpenMP's count where OMP_NUM_THREADS sets it, else half the cores (as data.table does), so that
// a package called from parallel workers or beside other work does not take the whole machine.
int DefaultThreads() {
#ifdef _OPENMP
  const char* asked = std::getenv("OMP_NUM_THREADS");
  int threads = asked != nullptr && *asked != '\0' ? omp_get_max_threads()
                                                   : std::max(1, omp_get_num_procs() / 2);
  if (ChecksLimitCores() && threads > 2) threads = 2;
  return threads;
#else
  return 1;
#endif
}

}  // namespace

int PassThreads() {
  WatchForks();
  if (forked) return 1;
  const SEXP option = Rf_GetOption1(Rf_install("sorvane.threads"));
  int threads;
  if (Rf_isNull(option)) {
    threads = DefaultThreads();
  } else {
    const bool number = (TYPEOF(option) == INTSXP || TYPEOF(option) == REALSXP) &&
                        Rf_xlength(option) == 1;
    const double value = number ? Rf_asReal(option) : NA_REAL;
    if (!(value >= 1 && value <= 1e6) || value != std::floor(value)) {
      throw std::invalid_argument(
          "`options(sorvane.threads)` must be a whole number of at least 1, or NULL for the "
          "default.");
    }
    threads = static_cast<int>(value);
  }
#ifdef _OPENMP
  const int limit = omp_get_thread_limit();
  if (threads > limit) threads = limit;
#else
  threads = 1;
#endif
  return threads < 1 ? 1 : threads;
}

#include "strict_fp_end.h"
