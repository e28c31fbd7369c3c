// Keeps long loops interruptible, with R's own semantics.
#ifndef SORVANE_INTERRUPT_H
#define SORVANE_INTERRUPT_H

#include "strict_fp_first.h"
#include <Rcpp.h>

#include <algorithm>
#include <atomic>
#include <exception>

// Looks at R's interrupt flag and its time limits. R signals either by a long jump (a user
// interrupt, or the error "reached elapsed time limit"); under R's unwind protection the jump
// becomes a C++ exception that unwinds this library's frames, and the entry point resumes it,
// so that R sees exactly what it would see around R code. Does nothing inside a parallel region
// (threads.h), whose pass polls between its rounds instead.
void PollInterrupt();

// Marks the calling thread, for its lifetime, as a helper thread of a pass run beside the main
// thread, which polls R: there PollInterrupt() never calls R, and throws PassCancelled once
// `cancel` is set (by the main thread, on its way out of an interrupted pass).
class HelperThreadPolls {
 public:
  explicit HelperThreadPolls(const std::atomic<bool>* cancel);
  ~HelperThreadPolls();
  HelperThreadPolls(const HelperThreadPolls&) = delete;
  HelperThreadPolls& operator=(const HelperThreadPolls&) = delete;
};

struct PassCancelled : std::exception {};

// Calls PollInterrupt() once per `interval` units of work, so that a long loop stays
// interruptible at a cost too small to measure.
class InterruptPoll {
 public:
  explicit InterruptPoll(double interval) : interval_(interval), pending_(0.0) {}
  void Add(double work) {
    pending_ += work;
    if (pending_ >= interval_) {
      pending_ = 0.0;
      PollInterrupt();
    }
  }

 private:
  double interval_;
  double pending_;
};

// About a few milliseconds of inner steps between two looks at the interrupt flag.
constexpr double kInterruptInterval = 4.0e6;

// Passes over the samples run in chunks of this many elements, a few milliseconds each: an
// element of a sort's scatter or of a merge costs up to tens of nanoseconds.
constexpr std::ptrdiff_t kPollChunk = std::ptrdiff_t{1} << 18;

// body(begin, end) over [0, n) chunk by chunk, polling after each; a body that returns false
// ends the pass.
template <typename Body>
void InChunks(std::ptrdiff_t n, Body body) {
  for (std::ptrdiff_t begin = 0; begin < n; begin += kPollChunk) {
    if (!body(begin, std::min(n, begin + kPollChunk))) return;
    PollInterrupt();
  }
}

#endif
