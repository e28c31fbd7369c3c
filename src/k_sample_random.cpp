// Random assignments of the pooled sample to k samples of the given sizes: how many of B, drawn
// by a sampler seeded from R's generator, have a statistic at least that of the observed
// assignment; or, drawn sequentially, how many of at least `least` and at most `most`, stopping
// after `least` at the `stop`-th.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "random_draws.h"
#include "sorvane.h"
#include "split_passes.h"
#include "split_sampler.h"
#include "threads.h"

#include <algorithm>
#include <vector>

namespace {

// The assignments as labellings for RandomDraws(): the largest sample takes the positions left
// over, so only the others are drawn, their labels written over those of the largest.
class AssignmentLabelling {
 public:
  struct Scratch {
    std::vector<int> labels;
    AssignmentSum partial;
  };
  explicit AssignmentLabelling(const PooledSamples& pooled)
      : pooled_(pooled),
        design_(DesignSquares(pooled.sizes)),
        n_(static_cast<int>(pooled.group.size())),
        largest_(static_cast<int>(std::max_element(pooled.sizes.begin(), pooled.sizes.end()) -
                                  pooled.sizes.begin())),
        n2_(static_cast<double>(n_) * n_),
        threshold_(AtLeastThreshold(
            AssignmentGapSum(pooled.gaps, pooled.group, pooled.sizes) / n2_, pooled.positive)) {
    for (std::size_t i = 0; i < pooled.sizes.size(); ++i) {
      if (static_cast<int>(i) != largest_) owner_.insert(owner_.end(), pooled.sizes[i], static_cast<int>(i));
    }
  }
  int Size() const { return n_; }
  int Drawn() const { return static_cast<int>(owner_.size()); }
  static constexpr bool kInPairs = false;  // Finish() reads the order
  Scratch NewScratch() const { return {std::vector<int>(n_, largest_), StartAssignmentSum(design_)}; }
  void Begin(Scratch& s) const { s.partial = StartAssignmentSum(design_); }
  void Take(Scratch& s, int i, int position) const { s.labels[position] = owner_[i]; }
  // the sum of AssignmentGapSum(), in its order and from its terms
  void AddGaps(Scratch& s, int first, int last) const {
    AddAssignmentGaps(pooled_.gaps.data(), s.labels.data(), design_, first, last, s.partial);
  }
  bool Finish(Scratch& s, const std::vector<int>& order, std::int64_t) const {
    // the drawn labels back to the largest sample's: scattered stores where few were drawn, else
    // one pass in order, which costs far less than scattered stores over a large pooled sample
    if (owner_.size() * 4 < static_cast<std::size_t>(n_)) {
      for (std::size_t i = 0; i < owner_.size(); ++i) s.labels[order[i]] = largest_;
    } else {
      std::fill(s.labels.begin(), s.labels.end(), largest_);
    }
    return s.partial.sum / n2_ >= threshold_;
  }

 private:
  const PooledSamples& pooled_;
  SquaresDesign design_;
  int n_;
  int largest_;
  double n2_;
  double threshold_;
  std::vector<int> owner_;
};

DrawCounts DrawAssignments(const PooledSamples& pooled, const SplitSampler& sampler, int least,
                           int most, double stop, InterruptPoll& poll, int threads) {
  const int n = static_cast<int>(pooled.group.size());
  const std::vector<int>& size = pooled.sizes;
  if (n < 2 || most <= 0 || std::count(size.begin(), size.end(), 0) > 0) return {0.0, 0.0};
  return RandomDraws(AssignmentLabelling(pooled), sampler, least, most, stop, threads, poll);
}

DrawCounts DrawAssignments(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int least,
                           int most, double stop) {
  // seeded first, so that every call takes the same eight draws of R's generator
  const SplitSampler sampler = SamplerFromR();
  InterruptPoll poll(kInterruptInterval);
  return DrawAssignments(SortedPooledSamples(values, sizes), sampler, least, most, stop, poll,
                         PassThreads());
}

}  // namespace

SplitDraws KSampleDrawsOf(const PooledSamples& pooled, SplitSampler& sampler, int least, int most,
                          double stop, InterruptPoll& poll, int threads) {
  if (threads <= 0) threads = PassThreads();
  const DrawCounts drawn = DrawAssignments(pooled, sampler, least, most, stop, poll, threads);
  return {drawn.count, drawn.draws};
}

double KSampleRandomCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes, int B) {
  return DrawAssignments(values, sizes, B, B, 0.0).count;
}

Rcpp::NumericVector KSampleSequentialCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes,
                                           int least, int most, double stop) {
  const DrawCounts drawn = DrawAssignments(values, sizes, least, most, stop);
  return Rcpp::NumericVector::create(drawn.count, drawn.draws);
}

#include "strict_fp_end.h"
