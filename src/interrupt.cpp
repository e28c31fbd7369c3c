// R's interrupt flag and time limits, looked at from the package's long loops.
#include "strict_fp.h"

#include "interrupt.h"

namespace {

// Unwind-protected body of PollInterrupt().
SEXP CheckInterruptCallback(void*) {
  R_CheckUserInterrupt();
  return R_NilValue;
}

}  // namespace

void PollInterrupt() { Rcpp::unwindProtect(CheckInterruptCallback, nullptr); }

#include "strict_fp_end.h"
