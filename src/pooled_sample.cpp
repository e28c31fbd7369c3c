#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;

// A key whose unsigned order is the order of the doubles: negative values have all their bits
// flipped, the others only the sign bit.
std::uint64_t SortKey(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & kSignBit) ? ~bits : (bits | kSignBit);
}

double FromSortKey(std::uint64_t key) {
  const std::uint64_t bits = (key & kSignBit) ? (key & ~kSignBit) : ~key;
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

constexpr int kDigitBits = 11;
constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
constexpr std::size_t kBuckets = std::size_t{1} << kDigitBits;
// Below this many keys a comparison sort is quicker than clearing the radix counts.
constexpr std::size_t kRadixFrom = 1024;

// Least significant digit first, every digit counted in one pass; a digit that all keys share
// is skipped.
void SortKeys(std::vector<std::uint64_t>& keys) {
  const std::size_t n = keys.size();
  if (n < kRadixFrom) {
    std::sort(keys.begin(), keys.end());
    return;
  }
  std::vector<std::array<std::size_t, kBuckets>> counts(kDigits);
  for (auto& digit : counts) digit.fill(0);
  for (const std::uint64_t key : keys) {
    for (int d = 0; d < kDigits; ++d) ++counts[d][(key >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  std::vector<std::uint64_t> buffer(n);
  for (int d = 0; d < kDigits; ++d) {
    auto& count = counts[d];
    const std::uint64_t shift = d * kDigitBits;
    if (count[(keys[0] >> shift) & (kBuckets - 1)] == n) continue;
    std::size_t start = 0;
    for (std::size_t& c : count) {
      const std::size_t here = c;
      c = start;
      start += here;
    }
    for (const std::uint64_t key : keys) buffer[count[(key >> shift) & (kBuckets - 1)]++] = key;
    keys.swap(buffer);
    PollInterrupt();
  }
}

std::vector<std::uint64_t> SortedKeys(Rcpp::NumericVector sample) {
  std::vector<std::uint64_t> keys(sample.size());
  std::transform(sample.begin(), sample.end(), keys.begin(), SortKey);
  SortKeys(keys);
  return keys;
}

// The largest power of two at or below m, or 1 where m is not a positive finite number: dividing
// by it is exact and brings every value below 2 in magnitude.
double PowerOfTwoScale(double m) {
  if (!(m > 0) || !std::isfinite(m)) return 1.0;
  return std::ldexp(1.0, std::ilogb(m));
}

}  // namespace

PooledSample SortedPooledSample(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  PooledSample pooled;
  pooled.p = static_cast<int>(x.size());
  pooled.q = static_cast<int>(y.size());
  pooled.positive = 0;
  pooled.scale = 1.0;
  const std::size_t n = static_cast<std::size_t>(pooled.p) + static_cast<std::size_t>(pooled.q);
  if (n < 2) return pooled;
  const std::vector<std::uint64_t> kx = SortedKeys(x);
  const std::vector<std::uint64_t> ky = SortedKeys(y);
  const std::uint64_t low = kx.empty() ? ky.front() : ky.empty() ? kx.front() : std::min(kx.front(), ky.front());
  const std::uint64_t high = kx.empty() ? ky.back() : ky.empty() ? kx.back() : std::max(kx.back(), ky.back());
  pooled.scale = PowerOfTwoScale(std::max(-FromSortKey(low), FromSortKey(high)));
  pooled.gaps.resize(n - 1);
  pooled.from_x.resize(n - 1);
  // merge, x first among equal keys; each value is divided by the scale before its gaps are formed
  std::size_t i = 0, j = 0;
  double previous = 0.0;
  int positive = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const bool take_x = j == ky.size() || (i < kx.size() && kx[i] <= ky[j]);
    const double value = FromSortKey(take_x ? kx[i++] : ky[j++]) / pooled.scale;
    if (k > 0) {
      const double gap = value - previous;
      pooled.gaps[k - 1] = gap;
      positive += gap != 0;
    }
    if (k + 1 < n) pooled.from_x[k] = static_cast<int>(i);
    previous = value;
  }
  pooled.positive = positive;
  return pooled;
}

double ObservedGapSum(const PooledSample& pooled) {
  const double n = static_cast<double>(pooled.p) + pooled.q;
  const double p = pooled.p;
  double sum = 0.0;
  for (std::size_t k = 0; k < pooled.gaps.size(); ++k) {
    sum += GapTerm(pooled.gaps[k], n * pooled.from_x[k] - p * static_cast<double>(k + 1));
  }
  return sum;
}

double AtLeastThreshold(double statistic, int positive) {
  return statistic - statistic * std::max(positive, 16) * DBL_EPSILON;
}

#include "strict_fp_end.h"
