// One design of the test, two samples or k, behind one interface: the method families and the
// policy of "auto" ask it what they need (its counts, the cost of a draw, its sums and fourth
// moment, its exact and tail counts, its draws) and never which kind of design it is.
#ifndef SORVANE_TEST_DESIGN_H
#define SORVANE_TEST_DESIGN_H

#include "strict_fp_first.h"

#include <array>

#include "interrupt.h"
#include "pooled_sample.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "tail_count.h"

// Whose rules a test follows. A single test may enumerate all splits; a row of the rows' pass,
// one of thousands, enumerates them only where they are few (kRowExactCountLimit) and sums the
// share over the splits' paths where their states are few and T over splits is smooth, in place
// of random draws, so that many small rows stay fast.
enum class TestScope { kSingle, kRow };

// The sorted pooled sample of two samples (splits) or of k samples (assignments), and the
// threads its draws may use.
class TestDesign {
 public:
  TestDesign(const PooledSample* splits, int threads);
  // With the count of splits and its log given: R's choose() checks the stack of the thread
  // that calls it, so a design made off the main thread takes them from it.
  TestDesign(const PooledSample* splits, int threads, double count, double log_count);
  TestDesign(const PooledSamples* assignments, int threads);

  // N, the pooled values.
  double Pooled() const { return pooled_; }
  // The count of splits or assignments and its log (count may be Inf).
  double Count() const { return count_; }
  double LogCount() const { return log_count_; }
  // The most cells (count times N) that enumeration takes.
  double ExactCells() const;
  // The cost of one random split or assignment, in cells.
  double DrawCost() const;
  // At most half as many distinct values as values.
  bool FewDistinct() const;
  // The fewest values of one sample.
  int SmallestSample() const;
  // The degrees of freedom of the chi-squared term of the fitted law.
  double Degrees() const;
  // The statistic and its moments (the pass of the test); the fourth central moment.
  SplitSums Sums() const;
  double Fourth() const;
  // Whether the moments and the fourth moment are formed side by side (threads.h) where a test
  // needs both.
  bool SumsBesideFourth() const;
  // How many splits or assignments reach T, by enumeration.
  double ExactTailCount() const;
  // The tail count by branch and bound, within a budget of states and nodes.
  TailCount TailCountWithin(double budget) const;
  // Whether T is at its smallest, so that every split or assignment reaches it.
  bool AtSmallest(double t, double mean) const;
  // Random draws: `most` at most, and from `least` on until `stop` reach T.
  SplitDraws Draw(SplitSampler& sampler, int least, int most, double stop,
                  InterruptPoll& poll) const;
  // The share over the lattice paths of the splits or assignments: their states, prod (n_i + 1);
  // the observed T in means of T over them (NaN where that mean is not positive), which with
  // the grid points to the mean sets the share's cost; the share on such a grid.
  double PathStates() const;
  double PathThresholdMeans() const;
  PathTail PathShare(double bins_per_mean, int most_bins) const;
  // Whether the estimate over exchanges applies (two samples).
  bool OffersExchanges() const { return splits_ != nullptr; }
  // The two samples' pooled sample, for the families that only they offer.
  const PooledSample& Splits() const { return *splits_; }
  int threads() const { return threads_; }

 private:
  const PooledSample* splits_;
  const PooledSamples* assignments_;
  int threads_;
  double pooled_;
  double count_;
  double log_count_;
};

#endif
