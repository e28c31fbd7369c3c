// The design of a test (test_design.h): the one place that knows whether it holds two samples or
// k, and gives each pass of either.
#include "strict_fp.h"

#include "test_design.h"

#include <Rcpp.h>

#include <algorithm>

#include "auto_limits.h"
#include "threads.h"

TestDesign::TestDesign(const PooledSample* splits, int threads)
    : splits_(splits), assignments_(nullptr), threads_(threads) {
  pooled_ = static_cast<double>(splits->p) + splits->q;
  count_ = R::choose(pooled_, splits->p);
  log_count_ = R::lchoose(pooled_, splits->p);
}

TestDesign::TestDesign(const PooledSample* splits, int threads, double count, double log_count)
    : splits_(splits),
      assignments_(nullptr),
      threads_(threads),
      pooled_(static_cast<double>(splits->p) + splits->q),
      count_(count),
      log_count_(log_count) {}

TestDesign::TestDesign(const PooledSamples* assignments, int threads)
    : splits_(nullptr), assignments_(assignments), threads_(threads) {
  pooled_ = static_cast<double>(assignments->group.size());
  // as R's prod() and sum() form them, in long double
  long double product = 1.0L, log_product = 0.0L;
  int before = 0;
  for (const int size : assignments->sizes) {
    before += size;
    product *= R::choose(before, size);
    log_product += R::lgammafn(size + 1.0);
  }
  count_ = static_cast<double>(product);
  log_count_ = R::lgammafn(pooled_ + 1) - static_cast<double>(log_product);
}

double TestDesign::ExactCells() const {
  return AutoLimit(splits_ ? Limit::kExactSplitCells : Limit::kExactAssignmentCells);
}

double TestDesign::DrawCost() const {
  return splits_ ? pooled_ : pooled_ * assignments_->sizes.size();
}

bool TestDesign::FewDistinct() const {
  // ties make T over splits lumpy, and the tail count over blocks of tied values finishes
  // quickly (binary data: one count per split of a block)
  const int positive = splits_ ? splits_->positive : assignments_->positive;
  return 2.0 * (positive + 1) <= pooled_;
}

int TestDesign::SmallestSample() const {
  if (splits_) return std::min(splits_->p, splits_->q);
  return *std::min_element(assignments_->sizes.begin(), assignments_->sizes.end());
}

double TestDesign::Degrees() const {
  return splits_ ? 1.0 : assignments_->sizes.size() - 1.0;
}

SplitSums TestDesign::Sums() const {
  return splits_ ? PooledSampleSums(*splits_, false) : KSampleSumsOf(*assignments_);
}

double TestDesign::Fourth() const {
  return splits_ ? PooledFourthMoment(*splits_) : KSampleFourthMomentOf(*assignments_);
}

bool TestDesign::SumsBesideFourth() const {
  // each pass then takes a millisecond or more, beyond the cost of waking a thread
  return splits_ && pooled_ >= AutoLimit(Limit::kConcurrentFourthValues) && threads_ >= 2;
}

double TestDesign::ExactTailCount() const {
  return splits_ ? ExactSplitCountOf(*splits_, threads_) : KSampleExactCountOf(*assignments_, threads_);
}

TailCount TestDesign::TailCountWithin(double budget) const {
  return splits_ ? TailSplitCountOf(*splits_, budget) : CountTailAssignments(*assignments_, budget);
}

double TestDesign::PathStates() const {
  if (splits_) return (splits_->p + 1.0) * (splits_->q + 1.0);
  double states = 1.0;
  for (const int size : assignments_->sizes) states *= size + 1.0;
  return states;
}

double TestDesign::PathThresholdMeans() const {
  return splits_ ? ::PathThresholdMeans(*splits_) : KSamplePathThresholdMeans(*assignments_);
}

PathTail TestDesign::PathShare(double bins_per_mean, int most_bins) const {
  return splits_ ? PathTailOf(*splits_, bins_per_mean, most_bins)
                 : KSamplePathTailOf(*assignments_, bins_per_mean, most_bins);
}

bool TestDesign::AtSmallest(double t, double mean) const {
  return t == 0 || (splits_ && t <= mean && EverySplitAtLeastOf(*splits_));
}

SplitDraws TestDesign::Draw(SplitSampler& sampler, int least, int most, double stop,
                            InterruptPoll& poll) const {
  return splits_ ? SequentialSplitCountOf(*splits_, sampler, least, most, stop, poll, threads_)
                 : KSampleDrawsOf(*assignments_, sampler, least, most, stop, poll, threads_);
}

#include "strict_fp_end.h"
