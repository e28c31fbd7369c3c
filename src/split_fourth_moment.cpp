// The fourth central moment of T over all splits of the pooled sample, in one pass over the gaps
// after the sort. The gamma approximation uses three moments; the fourth tells how much of the
// spread comes from the one dominant direction of the split distribution.
#include "strict_fp.h"

#include "fourth_kernels.h"
#include "interrupt.h"
#include "pooled_sample.h"
#include "sorvane.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// Sums of d f_a1(u1) d f_a2(u2) ... over the ordered tuples of gaps seen so far, u1 <= u2 <= ...,
// with f_a(u) = u^a (1 - u)^(2 - a): a1 in {1, 2} (stored as a1 - 1), a2 and a3 in {0, 1, 2},
// and for the full tuple a4 in {0, 1}, the only terms of the kernel that do not vanish.
struct TupleSums {
  double one[2];
  double two[2][3];
  double three[2][3][3];
  double four[2][3][3][2];
};

void AddInto(TupleSums& total, TupleSums& part) {
  for (int a = 0; a < 2; ++a) {
    total.one[a] += part.one[a];
    for (int b = 0; b < 3; ++b) {
      total.two[a][b] += part.two[a][b];
      for (int c = 0; c < 3; ++c) {
        total.three[a][b][c] += part.three[a][b][c];
        for (int e = 0; e < 2; ++e) total.four[a][b][c][e] += part.four[a][b][c][e];
      }
    }
  }
  part = TupleSums{};
}

// Sum over all ordered 4-tuples of gaps of d_a d_b d_c d_e C4 at the sorted points, the kernel
// C4 = sum quad[a1 - 1][a2][a3][a4] f_a1 f_a2 f_a3 f_a4.
//
// The gaps are swept in increasing order. When gap k joins, every tuple sum of size s grows by
// the tuples whose top places fall on k: one copy of k on top of the tuples of size s - 1, and so
// on, with the binomial number of orderings of the copies among the places. Every term is a
// product of nonnegative factors; the coefficients, of either sign, enter only in the final
// combination of the 36 sums. Running totals are kept per block of gaps plus the total before
// the block, so that their rounding grows with the block length and the number of blocks.
double FourfoldGapSum(const std::vector<double>& gaps, double n,
                      const double quad[2][3][3][2]) {
  const std::size_t count = gaps.size();
  TupleSums total{};
  TupleSums part{};
  for (std::size_t first = 0; first < count; first += kGapBlock) {
    const std::size_t size = std::min(kGapBlock, count - first);
    for (std::size_t k = first + 1; k <= first + size; ++k) {
      const double d = gaps[k - 1];
      const double u = k / n;
      const double v = (n - k) / n;  // not 1 - u, which would carry u's rounding into small values
      const double g[3] = {d * (v * v), d * (u * v), d * (u * u)};
      for (int a = 0; a < 2; ++a) {
        const double one = total.one[a] + part.one[a];
        const double g1 = g[a + 1];
        const double top2 = 2 * one + g1;
        const double top3 = 3 * one + g1;
        const double top4 = 4 * one + g1;
        for (int b = 0; b < 3; ++b) {
          const double two = total.two[a][b] + part.two[a][b];
          const double top3b = 3 * two + g[b] * top3;
          const double top4b = 6 * two + g[b] * top4;
          for (int c = 0; c < 3; ++c) {
            const double three = total.three[a][b][c] + part.three[a][b][c];
            const double top4c = 4 * three + g[c] * top4b;
            for (int e = 0; e < 2; ++e) part.four[a][b][c][e] += g[e] * top4c;
            part.three[a][b][c] += g[c] * top3b;
          }
          part.two[a][b] += g[b] * top2;
        }
        part.one[a] += g1;
      }
    }
    AddInto(total, part);
    PollInterrupt();
  }
  double sum = 0.0;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int c = 0; c < 3; ++c) {
        for (int e = 0; e < 2; ++e) sum += quad[a][b][c][e] * total.four[a][b][c][e];
      }
    }
  }
  return sum;
}

double CentralFourthMoment(const std::vector<double>& values) {
  double mean = 0.0;
  for (const double t : values) mean += t;
  mean /= values.size();
  double sum = 0.0;
  for (const double t : values) {
    const double centred = t - mean;
    sum += (centred * centred) * (centred * centred);
  }
  return sum / values.size();
}

}  // namespace

double SplitFourthMoment(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  const PooledSample pooled = SortedPooledSample(x, y);
  const double n = static_cast<double>(pooled.p) + pooled.q;
  if (pooled.gaps.empty() || pooled.positive == 0) return 0.0;
  // the kernel holds from 8 pooled values; below that the splits are few
  if (n < 8) return CentralFourthMoment(EnumeratedSplitStatistics(pooled));
  double quad[2][3][3][2];
  PermutationQuadKernel(pooled.p, pooled.q, quad);
  return FourfoldGapSum(pooled.gaps, n, quad);
}

#include "strict_fp_end.h"
