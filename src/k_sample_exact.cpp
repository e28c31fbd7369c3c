// Every assignment of the pooled sample to k samples of the given sizes: how many have a
// statistic at least that of the observed one.
#include "strict_fp.h"

#include "enumeration.h"
#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"
#include "split_passes.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// The assignments as the distinct arrangements of the labels, in lexicographic order, counted
// block by block of ranks.
class AssignmentWalk {
 public:
  explicit AssignmentWalk(const PooledSamples& pooled)
      : pooled_(pooled),
        design_(DesignSquares(pooled.sizes)),
        n_(static_cast<int>(pooled.group.size())),
        n2_(static_cast<double>(n_) * n_),
        threshold_(AtLeastThreshold(
            AssignmentGapSum(pooled.gaps, pooled.group, pooled.sizes) / n2_, pooled.positive)) {}
  int n() const { return n_; }

  // N! / prod n_i!, or 2^62 where it is at least that.
  std::uint64_t Assignments() const {
    constexpr std::uint64_t kTop = std::uint64_t{1} << 62;
    std::uint64_t count = 1;
    int placed = 0;
    for (const int size : pooled_.sizes) {
      for (int c = 1; c <= size; ++c) {
        // times (placed + 1) / c: C(placed + 1, c) ways continue each, an exact division
        ++placed;
        const unsigned __int128 product = static_cast<unsigned __int128>(count) * placed;
        if (product / c >= kTop) return kTop;
        count = static_cast<std::uint64_t>(product / c);
      }
    }
    return count;
  }

  // The arrangement at `rank` in lexicographic order: at each position the smallest label
  // whose arrangements of the rest reach past the rank.
  std::vector<int> Arrangement(std::uint64_t rank) const {
    std::vector<int> left(pooled_.sizes);
    std::vector<int> labels(n_);
    std::uint64_t count = Assignments();
    for (int position = 0; position < n_; ++position) {
      const int rest = n_ - position;
      for (std::size_t g = 0; g < left.size(); ++g) {
        if (left[g] == 0) continue;
        // the arrangements that put g here: count * left[g] / rest, an exact division
        const std::uint64_t with_g = static_cast<std::uint64_t>(
            static_cast<unsigned __int128>(count) * left[g] / rest);
        if (rank < with_g) {
          labels[position] = static_cast<int>(g);
          --left[g];
          count = with_g;
          break;
        }
        rank -= with_g;
      }
    }
    return labels;
  }

  // Each step changes a suffix of the arrangement only, so the state of the squares and the
  // partial sums of the gap terms before each position are kept, and recomputed from the first
  // changed position on; the sums are formed in the order of AssignmentGapSum(), from the same
  // terms, so each is that function's value.
  double Count(std::uint64_t first, std::uint64_t size) const {
    const int n = n_;
    const std::size_t k = pooled_.sizes.size();
    std::vector<int> labels = Arrangement(first);
    // samples[j k + i]: sample i after positions < j; squares[j]: L U_j of those positions
    std::vector<SampleSquares> samples = design_.empty;
    samples.resize(n * k);
    std::vector<GapSquares> squares(n, GapSquares{0, 0, 0});
    std::vector<double> partial(n, 0.0);  // partial[j]: the terms of gaps 1..j
    double count = 0.0;
    int changed = 0;
    for (std::uint64_t r = 0;;) {
      for (int j = changed + 1; j < n; ++j) {
        std::copy_n(&samples[(j - 1) * k], k, &samples[j * k]);
        squares[j] = squares[j - 1];
        const int g = labels[j - 1];
        AddToSquares(squares[j], samples[j * k + g], design_.steps[g], design_, j - 1);
        partial[j] = partial[j - 1] + AssignmentGapTerm(pooled_.gaps[j - 1], squares[j], design_);
      }
      count += partial[n - 1] / n2_ >= threshold_;
      if (++r == size) break;
      // the first position that std::next_permutation() changes: the one before the longest
      // non-increasing suffix
      const auto suffix = std::is_sorted_until(labels.rbegin(), labels.rend());
      changed = static_cast<int>(labels.rend() - suffix) - 1;
      if (!std::next_permutation(labels.begin(), labels.end())) break;
    }
    return count;
  }

 private:
  const PooledSamples& pooled_;
  SquaresDesign design_;
  int n_;
  double n2_;
  double threshold_;
};

}  // namespace

double KSampleExactCount(Rcpp::NumericVector values, Rcpp::IntegerVector sizes) {
  return KSampleExactCountOf(SortedPooledSamples(values, sizes), PassThreads());
}

double KSampleExactCountOf(const PooledSamples& pooled, int threads) {
  const int n = static_cast<int>(pooled.group.size());
  const std::vector<int>& size = pooled.sizes;
  if (n < 2 || std::count(size.begin(), size.end(), 0) > 0) return 0.0;
  const AssignmentWalk walk(pooled);
  const std::uint64_t assignments = walk.Assignments();
  if (assignments >= std::uint64_t{1} << 62) {
    throw std::invalid_argument("too many assignments to enumerate");
  }
  // a step recomputes a few positions of k samples
  const double step_work = static_cast<double>(size.size()) * 2;
  return CountInBlocks(assignments, RanksPerBlock(n), step_work, threads,
                       [&walk](std::uint64_t first, std::uint64_t count) { return walk.Count(first, count); });
}

#include "strict_fp_end.h"
