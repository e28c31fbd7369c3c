// The sorted pooled sample and what every pass forms from it: the sort and merge of the samples,
// the exact squares of the k-sample excesses and the gap sums of a labelling, the sums over the
// gaps behind the null moments, and the moments of enumerated statistics.
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "radix_sort.h"
#include "vector4.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <queue>
#include <stdexcept>
#include <utility>

namespace {

// Unrolls the short loop that follows, so that its sums stay in registers.
#if defined(__clang__)
#define SORVANE_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define SORVANE_UNROLL _Pragma("GCC unroll 8")
#else
#define SORVANE_UNROLL
#endif

// Resizes v to n elements chunk by chunk, polling between: zero-filling a vector of 10^8
// elements in one go takes a good part of a second.
template <typename T>
void ResizeInChunks(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  InChunks(static_cast<std::ptrdiff_t>(n), [&v](std::ptrdiff_t, std::ptrdiff_t end) {
    v.resize(end);
    return true;
  });
}

WorkVector<std::uint64_t> SortedKeys(const double* begin, const double* end) {
  WorkVector<std::uint64_t> keys(end - begin);
  InChunks(end - begin, [&](std::ptrdiff_t first, std::ptrdiff_t last) {
    std::transform(begin + first, begin + last, keys.begin() + first, OrderKey);
    return true;
  });
  RadixSort(keys);
  return keys;
}

}  // namespace

std::vector<double> SortedValues(const double* begin, const double* end) {
  const WorkVector<std::uint64_t> keys = SortedKeys(begin, end);
  std::vector<double> values(keys.size());
  std::transform(keys.begin(), keys.end(), values.begin(), FromOrderKey);
  return values;
}

namespace {

// The largest power of two at or below m, or 1 where m is not a positive finite number: dividing
// by it is exact and brings every value below 2 in magnitude.
double PowerOfTwoScale(double m) {
  if (!(m > 0) || !std::isfinite(m)) return 1.0;
  return std::ldexp(1.0, std::ilogb(m));
}

}  // namespace

namespace {

// The samples (at `begins`, of `sizes`) sorted each on its own and merged into one order, the
// lower sample first among equal values: visit(j, value, sample) for the j-th smallest value
// divided by the scale, which is returned. Both pooled forms below are built by this one merge,
// so that two samples give the same gaps as a list of two would.
template <typename Visit>
double MergeSortedSamples(const std::vector<const double*>& begins, const std::vector<int>& sizes,
                          Visit visit) {
  const std::size_t k = sizes.size();
  std::vector<WorkVector<std::uint64_t>> keys(k);
  std::uint64_t low = ~std::uint64_t{0}, high = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < k; ++i) {
    keys[i] = SortedKeys(begins[i], begins[i] + sizes[i]);
    n += keys[i].size();
    if (keys[i].empty()) continue;
    low = std::min(low, keys[i].front());
    high = std::max(high, keys[i].back());
  }
  if (n == 0) return 1.0;
  const double scale = PowerOfTwoScale(std::max(-FromOrderKey(low), FromOrderKey(high)));
  if (k == 2) {
    // two samples: a plain merge, polled chunk by chunk, without branches on the data (whose
    // samples alternate at random, half the steps mispredicted); each sample is padded by a
    // key never taken, so that the heads can be read after a sample is used up
    WorkVector<std::uint64_t>& kx = keys[0];
    WorkVector<std::uint64_t>& ky = keys[1];
    const std::size_t nx = kx.size(), ny = ky.size();
    kx.push_back(0);
    ky.push_back(0);
    std::size_t i = 0, j = 0;
    InChunks(static_cast<std::ptrdiff_t>(n), [&](std::ptrdiff_t first, std::ptrdiff_t last) {
      for (std::ptrdiff_t at = first; at < last; ++at) {
        const std::uint64_t a = kx[i], b = ky[j];
        const bool take_x = (i < nx) & ((j >= ny) | (a <= b));
        i += take_x;
        j += !take_x;
        visit(static_cast<std::size_t>(at), FromOrderKey(take_x ? a : b) / scale, !take_x);
      }
      return true;
    });
    return scale;
  }
  // a k-way merge: the smallest key at the heads of the samples, the lower sample among equal
  // keys
  using Head = std::pair<std::uint64_t, std::size_t>;
  std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
  for (std::size_t i = 0; i < k; ++i) {
    if (!keys[i].empty()) heads.push({keys[i].front(), i});
  }
  std::vector<std::size_t> next(k, 0);
  // each step of the merge costs about log2(k) comparisons in the heap
  InterruptPoll poll(kInterruptInterval);
  const double step = std::log2(static_cast<double>(k)) + 1.0;
  for (std::size_t j = 0; j < n; ++j) {
    const Head head = heads.top();
    heads.pop();
    const std::size_t i = head.second;
    if (++next[i] < keys[i].size()) heads.push({keys[i][next[i]], i});
    visit(j, FromOrderKey(head.first) / scale, static_cast<int>(i));
    poll.Add(step);
  }
  return scale;
}

}  // namespace

PooledSample SortedPooledSample(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  return SortedPooledSample(x.begin(), static_cast<int>(x.size()), y.begin(),
                            static_cast<int>(y.size()));
}

PooledSample SortedPooledSample(const double* x, int p, const double* y, int q) {
  PooledSample pooled;
  pooled.p = p;
  pooled.q = q;
  pooled.positive = 0;
  pooled.scale = 1.0;
  const std::size_t n = static_cast<std::size_t>(p) + static_cast<std::size_t>(q);
  if (n < 2) return pooled;
  ResizeInChunks(pooled.gaps, n - 1);
  ResizeInChunks(pooled.from_x, n - 1);
  double previous = 0.0;
  int positive = 0;
  int from_x = 0;
  pooled.scale = MergeSortedSamples({x, y}, {p, q}, [&](std::size_t k, double value, int sample) {
    if (k > 0) {
      const double gap = value - previous;
      pooled.gaps[k - 1] = gap;
      positive += gap != 0;
    }
    from_x += sample == 0;
    if (k + 1 < n) pooled.from_x[k] = from_x;
    previous = value;
  });
  pooled.positive = positive;
  return pooled;
}

PooledSamples SortedPooledSamples(Rcpp::NumericVector values, Rcpp::IntegerVector sizes) {
  return SortedPooledSamples(values.begin(), values.size(),
                             std::vector<int>(sizes.begin(), sizes.end()));
}

PooledSamples SortedPooledSamples(const double* values, R_xlen_t count, std::vector<int> sizes) {
  PooledSamples pooled;
  pooled.sizes = std::move(sizes);
  pooled.scale = 1.0;
  pooled.positive = 0;
  R_xlen_t total = 0;
  for (const int size : pooled.sizes) {
    // NA_integer_ is the most negative int
    if (size < 0) throw std::invalid_argument("sample sizes must not be negative or NA");
    total += size;
  }
  if (total != count) {
    throw std::invalid_argument("sample sizes must add up to the number of values");
  }
  const std::size_t n = static_cast<std::size_t>(total);
  if (n == 0) return pooled;
  std::vector<const double*> begins;
  const double* start = values;
  for (const int size : pooled.sizes) {
    begins.push_back(start);
    start += size;
  }
  ResizeInChunks(pooled.gaps, n - 1);
  ResizeInChunks(pooled.group, n);
  double previous = 0.0;
  int positive = 0;
  pooled.scale =
      MergeSortedSamples(begins, pooled.sizes, [&](std::size_t j, double value, int sample) {
        if (j > 0) {
          pooled.gaps[j - 1] = value - previous;
          positive += pooled.gaps[j - 1] != 0;
        }
        pooled.group[j] = sample;
        previous = value;
      });
  pooled.positive = positive;
  return pooled;
}

namespace {

// std::gcd is C++17; the package builds as C++14
std::int64_t GreatestCommonDivisor(std::int64_t a, std::int64_t b) {
  while (b != 0) {
    const std::int64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

}  // namespace

SquaresDesign DesignSquares(const std::vector<int>& sizes) {
  SquaresDesign design;
  const std::int64_t n = std::accumulate(sizes.begin(), sizes.end(), std::int64_t{0});
  // the least common multiple while L N^2 < 2^62 bounds every integer of the passes
  const std::int64_t bound = (std::int64_t{1} << 62) / (n * n);
  std::int64_t scale = 1;
  for (const int size : sizes) {
    const std::int64_t factor = size / GreatestCommonDivisor(scale, size);
    if (scale > bound / factor) {
      scale = 0;
      break;
    }
    scale *= factor;
  }
  design.fractions = scale == 0;
  design.scale = design.fractions ? 1 : scale;
  design.unit = static_cast<double>(n) / static_cast<double>(design.scale);
  const std::uint64_t once = static_cast<std::uint64_t>(design.scale * n);
  design.steps.resize(sizes.size());
  design.empty.resize(sizes.size());
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::uint64_t size = static_cast<std::uint64_t>(sizes[i]);
    const std::uint64_t twice = 2 * once;
    SampleSteps& steps = design.steps[i];
    steps = {0, 0, static_cast<std::int64_t>(twice / size), static_cast<int>(twice % size),
             sizes[i]};
    design.empty[i] = {0, 0, static_cast<std::int64_t>(once / size), static_cast<int>(once % size),
                       0};
    if (!design.fractions) continue;
    // samples of one size usually follow each other: their long divisions are done once
    if (i > 0 && sizes[i] == sizes[i - 1]) {
      steps.high = design.steps[i - 1].high;
      steps.low = design.steps[i - 1].low;
      continue;
    }
    // floor((2^128 - 1) / n) for n < 2^31 by long division, the low word in two digits of 32 bits
    const std::uint64_t ones = ~std::uint64_t{0};
    const std::uint64_t upper = ((ones % size) << 32) | 0xffffffffu;
    const std::uint64_t lower = ((upper % size) << 32) | 0xffffffffu;
    steps.high = ones / size;
    steps.low = ((upper / size) << 32) | (lower / size);
  }
  return design;
}

double AssignmentGapSum(const std::vector<double>& gaps, const std::vector<int>& group,
                        const std::vector<int>& sizes) {
  if (group.size() < 2) return 0.0;
  if (std::count(sizes.begin(), sizes.end(), 0) > 0) return NAN;
  const SquaresDesign design = DesignSquares(sizes);
  AssignmentSum s = StartAssignmentSum(design);
  // one assignment of a large pooled sample runs for seconds: a poll between chunks of gaps
  const std::size_t n = group.size();
  for (std::size_t first = 1; first < n; first += kPollChunk) {
    const std::size_t last = std::min(n, first + kPollChunk);
    AddAssignmentGaps(gaps.data(), group.data(), design, first, last, s);
    if (last < n) PollInterrupt();
  }
  return s.sum;
}

namespace {

struct BlockTotals {
  double lower[3][2];  // sums of d f_b L_a within the block, a = 1, 2
  double upper[2];     // sums of d f_c within the block, c = 0, 1
};

}  // namespace

constexpr int kColumnPairs = (kMomentColumns + 1) / 2;

GapMomentSums NullMomentSums(const std::vector<double>& gaps, double n, const double own[3]) {
  const std::size_t count = gaps.size();
  GapMomentSums out{};
  MomentSums& sums = out.sums;
  std::vector<BlockTotals> blocks;
  double before[2] = {0.0, 0.0};  // sums of d f_1 and d f_2 over the earlier blocks
  // sized to the data: zeroing five whole blocks cost a small test a fifth of its time
  const std::size_t width = std::min(kGapBlock, count);
  std::vector<double> d0(width), d1(width), d2(width), r0(width), r1(width);
  for (std::size_t first = 0; first < count; first += kGapBlock) {
    const std::size_t size = std::min(kGapBlock, count - first);
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t k = first + i + 1;
      const double d = gaps[k - 1];
      const double u = k / n;
      const double v = (n - k) / n;  // not 1 - u, which would carry u's rounding into small values
      d0[i] = d * (v * v);
      d1[i] = d * (u * v);
      d2[i] = d * (u * u);
      out.top = std::max(out.top, d1[i] * (own[0] * d0[i] + own[1] * d1[i] + own[2] * d2[i]));
    }
    // R_c within the block, summed from its end; the part beyond the block is added once the
    // later blocks are known
    double after0 = 0.0;
    double after1 = 0.0;
    for (std::size_t i = size; i-- > 0;) {
      r0[i] = after0 + 0.5 * d0[i];
      r1[i] = after1 + 0.5 * d1[i];
      after0 += d0[i];
      after1 += d1[i];
    }
    // the columns in pairs, the last lane unused
    Vector2 pairs[3][kColumnPairs] = {};
    double c1 = 0.0;
    double c2 = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      c1 += d1[i];
      c2 += d2[i];
      const double l1 = c1 + (before[0] - 0.5 * d1[i]);
      const double l2 = c2 + (before[1] - 0.5 * d2[i]);
      const Vector2 columns[kColumnPairs] = {
          {1.0, l1},           {l2, l1 * r0[i]},          {l1 * r1[i], l2 * r0[i]},
          {l2 * r1[i], d1[i] * d0[i]}, {d1[i] * d1[i], d2[i] * d0[i]}, {d2[i] * d1[i], 0.0}};
      const double weights[3] = {d0[i], d1[i], d2[i]};
      SORVANE_UNROLL
      for (int b = 0; b < 3; ++b) {
        SORVANE_UNROLL
        for (int j = 0; j < kColumnPairs; ++j) pairs[b][j] += weights[b] * columns[j];
      }
    }
    MomentSums block;
    for (int b = 0; b < 3; ++b) {
      for (int j = 0; j < kMomentColumns; ++j) block[b][j] = pairs[b][j / 2][j % 2];
    }
    BlockTotals totals;
    for (int b = 0; b < 3; ++b) {
      totals.lower[b][0] = block[b][1];
      totals.lower[b][1] = block[b][2];
      for (int j = 0; j < kMomentColumns; ++j) sums[b][j] += block[b][j];
    }
    totals.upper[0] = after0;
    totals.upper[1] = after1;
    blocks.push_back(totals);
    before[0] += c1;
    before[1] += c2;
    // between blocks only, so that a pass of one block (a row of the rows' pass) calls no R
    if (first + kGapBlock < count) PollInterrupt();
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
  return out;
}

std::array<double, 2> CentralMoments(const MomentSums& sums, const NullKernels& kernels) {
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

std::array<double, 3> OwnVarianceCoefficients(const NullKernels& kernels) {
  // Var(Y_k) = d_k^2 C2(u_k, u_k), with f_a(u) f_b(u) = u^(a + b) (1 - u)^(4 - a - b)
  return {kernels.pair[0][0], kernels.pair[0][1] + kernels.pair[1][0], kernels.pair[1][1]};
}

namespace {

// Sums of d f_a1(u1) d f_a2(u2) ... over the ordered tuples of gaps seen so far, u1 <= u2 <= ...,
// with f_a(u) = u^a (1 - u)^(2 - a): a1 in {1, 2} (the lanes of a Vector2), a2 and a3 in
// {0, 1, 2}, and for the full tuple a4 in {0, 1}, the only terms of the kernel that do not vanish.
struct TupleSums {
  Vector2 one;
  Vector2 two[3];
  Vector2 three[3][3];
  Vector2 four[3][3][2];
};

void AddInto(TupleSums& total, TupleSums& part) {
  total.one += part.one;
  for (int b = 0; b < 3; ++b) {
    total.two[b] += part.two[b];
    for (int c = 0; c < 3; ++c) {
      total.three[b][c] += part.three[b][c];
      for (int e = 0; e < 2; ++e) total.four[b][c][e] += part.four[b][c][e];
    }
  }
  part = TupleSums{};
}

}  // namespace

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
  // a product in place of two divisions per gap, within an ulp of the quotients: this moment
  // refines the law and is not defined to the bit
  const double per_value = 1 / n;
  for (std::size_t first = 0; first < count; first += kGapBlock) {
    const std::size_t size = std::min(kGapBlock, count - first);
    for (std::size_t k = first + 1; k <= first + size; ++k) {
      const double d = gaps[k - 1];
      const double u = k * per_value;
      const double v = (n - k) * per_value;  // not 1 - u: u's rounding would swamp small values
      const double g[3] = {d * (v * v), d * (u * v), d * (u * u)};
      const Vector2 g1 = {g[1], g[2]};
      const Vector2 one = total.one + part.one;
      const Vector2 top2 = 2 * one + g1;
      const Vector2 top3 = 3 * one + g1;
      const Vector2 top4 = 4 * one + g1;
      SORVANE_UNROLL
      for (int b = 0; b < 3; ++b) {
        const Vector2 two = total.two[b] + part.two[b];
        const Vector2 top3b = 3 * two + g[b] * top3;
        const Vector2 top4b = 6 * two + g[b] * top4;
        SORVANE_UNROLL
        for (int c = 0; c < 3; ++c) {
          const Vector2 three = total.three[b][c] + part.three[b][c];
          const Vector2 top4c = 4 * three + g[c] * top4b;
          for (int e = 0; e < 2; ++e) part.four[b][c][e] += g[e] * top4c;
          part.three[b][c] += g[c] * top3b;
        }
        part.two[b] += g[b] * top2;
      }
      part.one += g1;
    }
    AddInto(total, part);
    if (first + kGapBlock < count) PollInterrupt();  // between blocks, as in NullMomentSums()
  }
  double sum = 0.0;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 3; ++b) {
      for (int c = 0; c < 3; ++c) {
        for (int e = 0; e < 2; ++e) sum += quad[a][b][c][e] * total.four[b][c][e][a];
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

std::array<double, 3> MeanAndCentralMoments(const std::vector<double>& values) {
  double mean = 0.0;
  for (const double t : values) mean += t;
  mean /= values.size();
  std::array<double, 3> moments = {mean, 0.0, 0.0};
  for (const double t : values) {
    moments[1] += (t - mean) * (t - mean);
    moments[2] += (t - mean) * (t - mean) * (t - mean);
  }
  moments[1] /= values.size();
  moments[2] /= values.size();
  return moments;
}

std::vector<double> EnumeratedSplitStatistics(const PooledSample& pooled) {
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
  return statistics;
}

std::vector<double> EnumeratedAssignmentStatistics(const PooledSamples& pooled) {
  std::vector<int> labels;
  for (std::size_t i = 0; i < pooled.sizes.size(); ++i) {
    labels.insert(labels.end(), pooled.sizes[i], static_cast<int>(i));
  }
  std::vector<double> statistics;
  const double n = labels.size();
  do {
    statistics.push_back(AssignmentGapSum(pooled.gaps, labels, pooled.sizes) / (n * n));
  } while (std::next_permutation(labels.begin(), labels.end()));
  return statistics;
}

SizeImbalance SampleSizeImbalance(const std::vector<int>& sizes, double n) {
  const double k = sizes.size();
  SizeImbalance imbalance{0.0, 0.0, 0.0};
  for (const int size : sizes) {
    const double excess = n - k * size;
    imbalance.s1 += excess * excess / (n * size);
    imbalance.s2 += (excess / size) * (excess / size);
    imbalance.s3 += (excess / size) * (excess / size) * (excess / size);
  }
  return imbalance;
}

double ObservedGapSum(const PooledSample& pooled) {
  const double n = static_cast<double>(pooled.p) + pooled.q;
  const double p = pooled.p;
  double sum = 0.0;
  // in the order of the gaps, chunk after chunk
  InChunks(static_cast<std::ptrdiff_t>(pooled.gaps.size()), [&](std::ptrdiff_t first, std::ptrdiff_t last) {
    for (std::ptrdiff_t k = first; k < last; ++k) {
      sum += GapTerm(pooled.gaps[k], n * pooled.from_x[k] - p * static_cast<double>(k + 1));
    }
    return true;
  });
  return sum;
}

double AtLeastThreshold(double statistic, int positive) {
  return statistic - statistic * std::max(positive, 16) * DBL_EPSILON;
}

#include "strict_fp_end.h"
