// Keeps long loops interruptible.
#ifndef SORVANE_INTERRUPT_H
#define SORVANE_INTERRUPT_H

#include "strict_fp_first.h"
#include <Rcpp.h>

// Calls Rcpp::checkUserInterrupt() once per `interval` units of work, so that a long loop stays
// interruptible at a cost too small to measure.
class InterruptPoll {
 public:
  explicit InterruptPoll(double interval) : interval_(interval), pending_(0.0) {}
  void Add(double work) {
    pending_ += work;
    if (pending_ >= interval_) {
      pending_ = 0.0;
      Rcpp::checkUserInterrupt();
    }
  }

 private:
  double interval_;
  double pending_;
};

// About a few milliseconds of inner steps between two looks at the interrupt flag.
constexpr double kInterruptInterval = 4.0e6;

#endif
