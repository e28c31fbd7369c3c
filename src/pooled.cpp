// The statistic of the pooled sample and its moments under both nulls, in one pass over the
// gaps after the sort (the numerics of R/pooled.R's pooled_sums()).
#include "strict_fp.h"

#include "interrupt.h"
#include "null_kernels.h"
#include "pooled_sample.h"
#include "sorvane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Gaps per block: the suffix sums R_c(l) are formed within a block, from its end, and the part
// of them beyond the block is added once the later blocks are known.
constexpr std::size_t kBlock = 8192;

// Columns of the sums of d f_b(u) times: 1, L_1, L_2, then L_a R_c and d^2 f_a f_c for
// (a, c) = (1, 0), (1, 1), (2, 0), (2, 1).
constexpr int kColumns = 11;
using Sums = std::array<std::array<double, kColumns>, 3>;

struct BlockTotals {
  double lower[3][2];  // sums of d f_b L_a within the block, a = 1, 2
  double upper[2];     // sums of d f_c within the block, c = 0, 1
};

// mean, variance and central third moment over the 1 to 10 splits of fewer than six values
std::array<double, 3> EnumeratedSplitMoments(const PooledSample& pooled) {
  std::array<double, 3> moments = {0.0, 0.0, 0.0};
  if (pooled.positive == 0) return moments;
  const int n = pooled.p + pooled.q;
  const double p = pooled.p;
  const double divisor = p * pooled.q * n;
  std::vector<double> statistics;
  for (unsigned mask = 0; mask < (1u << n); ++mask) {
    if (__builtin_popcount(mask) != pooled.p) continue;
    double sum = 0.0;
    int count = 0;
    for (int k = 1; k < n; ++k) {
      count += (mask >> (k - 1)) & 1u;
      sum += GapTerm(pooled.gaps[k - 1], static_cast<double>(n) * count - p * k);
    }
    statistics.push_back(sum / divisor);
  }
  double mean = 0.0;
  for (const double t : statistics) mean += t;
  mean /= statistics.size();
  for (const double t : statistics) {
    moments[1] += (t - mean) * (t - mean);
    moments[2] += (t - mean) * (t - mean) * (t - mean);
  }
  moments[0] = mean;
  moments[1] /= statistics.size();
  moments[2] /= statistics.size();
  return moments;
}

// variance and central third moment from the sums and a null's kernels
std::array<double, 2> CentralMoments(const Sums& sums, const NullKernels& kernels) {
  double variance = 0.0;
  for (int b = 0; b < 2; ++b) {
    for (int a = 1; a <= 2; ++a) variance += kernels.pair[a - 1][b] * sums[b][a];
  }
  double third = 0.0;
  for (int c = 0; c < 2; ++c) {
    for (int b = 0; b < 3; ++b) {
      for (int a = 1; a <= 2; ++a) {
        const int column = 2 * (a - 1) + c;
        third += kernels.triple[a - 1][b][c] * (6 * sums[b][3 + column] - 0.5 * sums[b][7 + column]);
      }
    }
  }
  return {2 * variance, third};
}

}  // namespace

Rcpp::NumericVector PooledSums(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  const PooledSample pooled = SortedPooledSample(x, y);
  const double p = pooled.p;
  const double q = pooled.q;
  const double n = p + q;
  const std::size_t count = pooled.gaps.size();
  const bool kernels_valid = n >= 6;
  const NullKernels split_kernels = kernels_valid ? PermutationKernels(p, q) : NullKernels{};
  // Var(Y_k) = d_k^2 C2(u_k, u_k), with f_a(u) f_b(u) = u^(a + b) (1 - u)^(4 - a - b)
  const double own[3] = {split_kernels.pair[0][0], split_kernels.pair[0][1] + split_kernels.pair[1][0],
                         split_kernels.pair[1][1]};

  Sums sums{};
  std::vector<BlockTotals> blocks;
  double before[2] = {0.0, 0.0};  // sums of d f_1 and d f_2 over the earlier blocks
  double statistic = 0.0;
  double top = 0.0;  // the largest Var(Y_k)
  std::vector<double> d0(kBlock), d1(kBlock), d2(kBlock), r0(kBlock), r1(kBlock);
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t size = std::min(kBlock, count - first);
    double gap_sum = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t k = first + i + 1;
      const double d = pooled.gaps[k - 1];
      gap_sum += GapTerm(d, n * pooled.from_x[k - 1] - p * static_cast<double>(k));
      const double u = k / n;
      const double v = (n - k) / n;  // not 1 - u, which would carry u's rounding into small values
      d0[i] = d * (v * v);
      d1[i] = d * (u * v);
      d2[i] = d * (u * u);
      top = std::max(top, d1[i] * (own[0] * d0[i] + own[1] * d1[i] + own[2] * d2[i]));
    }
    statistic += gap_sum / (p * q * n);
    // R_c within the block, summed from its end
    double after0 = 0.0;
    double after1 = 0.0;
    for (std::size_t i = size; i-- > 0;) {
      r0[i] = after0 + 0.5 * d0[i];
      r1[i] = after1 + 0.5 * d1[i];
      after0 += d0[i];
      after1 += d1[i];
    }
    Sums block{};
    double c1 = 0.0;
    double c2 = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      c1 += d1[i];
      c2 += d2[i];
      const double l1 = c1 + (before[0] - 0.5 * d1[i]);
      const double l2 = c2 + (before[1] - 0.5 * d2[i]);
      const double columns[kColumns] = {1.0, l1, l2, l1 * r0[i], l1 * r1[i], l2 * r0[i], l2 * r1[i],
                                        d1[i] * d0[i], d1[i] * d1[i], d2[i] * d0[i], d2[i] * d1[i]};
      const double weights[3] = {d0[i], d1[i], d2[i]};
      for (int b = 0; b < 3; ++b) {
        for (int j = 0; j < kColumns; ++j) block[b][j] += weights[b] * columns[j];
      }
    }
    BlockTotals totals;
    for (int b = 0; b < 3; ++b) {
      totals.lower[b][0] = block[b][1];
      totals.lower[b][1] = block[b][2];
      for (int j = 0; j < kColumns; ++j) sums[b][j] += block[b][j];
    }
    totals.upper[0] = after0;
    totals.upper[1] = after1;
    blocks.push_back(totals);
    before[0] += c1;
    before[1] += c2;
    PollInterrupt();
  }
  // the part of R_c(l) beyond each block: the sums over the later blocks
  double later[2] = {0.0, 0.0};
  for (std::size_t b = blocks.size(); b-- > 0;) {
    for (int w = 0; w < 3; ++w) {
      sums[w][3] += blocks[b].lower[w][0] * later[0];
      sums[w][4] += blocks[b].lower[w][0] * later[1];
      sums[w][5] += blocks[b].lower[w][1] * later[0];
      sums[w][6] += blocks[b].lower[w][1] * later[1];
    }
    later[0] += blocks[b].upper[0];
    later[1] += blocks[b].upper[1];
  }

  const double resampling_mean = sums[1][0];
  const std::array<double, 2> resampling = CentralMoments(sums, ResamplingKernels(p, q));
  std::array<double, 3> permutation;
  if (kernels_valid) {
    const std::array<double, 2> central = CentralMoments(sums, split_kernels);
    permutation = {resampling_mean * (n / (n - 1)), central[0], central[1]};
  } else {
    permutation = EnumeratedSplitMoments(pooled);
  }
  if (count == 0) permutation = {0.0, 0.0, 0.0};
  return Rcpp::NumericVector::create(
      Rcpp::_["statistic"] = statistic, Rcpp::_["scale"] = pooled.scale,
      Rcpp::_["top_share"] = top > 0 ? top / permutation[1] : 0.0,
      Rcpp::_["permutation_mean"] = permutation[0], Rcpp::_["permutation_variance"] = permutation[1],
      Rcpp::_["permutation_third"] = permutation[2], Rcpp::_["resampling_mean"] = resampling_mean,
      Rcpp::_["resampling_variance"] = count == 0 ? 0.0 : resampling[0],
      Rcpp::_["resampling_third"] = count == 0 ? 0.0 : resampling[1]);
}

#include "strict_fp_end.h"
