// R's interrupt flag and time limits, looked at from the package's long loops.
#include "strict_fp.h"

#include "interrupt.h"
#include "threads.h"

namespace {

// Unwind-protected body of PollInterrupt().
SEXP CheckInterruptCallback(void*) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

// The cancel flag of a helper thread (HelperThreadPolls), null on the main thread.
thread_local const std::atomic<bool>* helper_cancel = nullptr;

}  // namespace

HelperThreadPolls::HelperThreadPolls(const std::atomic<bool>* cancel) { helper_cancel = cancel; }

HelperThreadPolls::~HelperThreadPolls() { helper_cancel = nullptr; }

// Inside a parallel region R must not be called, and a long jump out of one would be undefined:
// there the passes' building blocks skip their polls, and the pass that opened the region polls
// between its rounds.
void PollInterrupt() {
  if (helper_cancel != nullptr) {
    if (helper_cancel->load(std::memory_order_relaxed)) throw PassCancelled();
    return;
  }
  if (InParallelRegion()) return;
  Rcpp::unwindProtect(CheckInterruptCallback, nullptr);
}

#include "strict_fp_end.h"
