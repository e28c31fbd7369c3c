// The tail of T over splits estimated by importance sampling over the number of exchanges from
// the observed split.
//
// A split of the pooled sample is the observed one with m of its x values and m of its y values
// exchanged; the splits m exchanges away are choose(p, m) choose(q, m) of the choose(N, p), a
// share w_m known exactly, and given m they are uniform. So P(T* >= t) = sum_m w_m P_m with P_m
// the share of the tail among the splits m exchanges away, and a split can be drawn from any
// law that covers the uniform one, each draw in the tail counting the ratio of the two laws.
// The far tail lies near the observed split (small m), which the uniform law over splits
// almost never visits, so the first round draws m from a mixture of w, w tempered to five times
// its spread (the edge of the bulk), and 1 / m (every scale), and within m draws the exchanges
// uniformly or tilted towards those that keep T large (below). Where every value is distinct,
// a fifth of it draws whole splits tilted along the leading direction of T, for the part of the
// tail far from the observed split (below). Each later round, of growing size, puts most of its
// draws on the cells whose hits weighed most so far, by the square root of the second moment of
// their weights (the allocation of least variance for separate cells), a fifth on the uniform
// law. Each round's estimate weighs its hits by its own law, so that a round whose law follows
// earlier hits stays unbiased; the rounds are pooled in proportion to their draws. The weights
// can be heavy-tailed, so the variance of that mean counts the largest weight more than once
// and is at least the spread between the rounds (below). m = 0 is the observed split itself, in
// the tail by definition: its share is added exactly.
//
// Only the counts of x values in each block of tied values matter, so a draw picks which x and
// y values trade places block by block: by index where m is small beside the number of blocks
// (each index names its block), by a hypergeometric draw per block where it is not (few distinct
// values), so that a split costs O(m + K) or O(K) for K blocks, not O(N).
#include "strict_fp.h"

#include "interrupt.h"
#include "pooled_sample.h"
#include "split_sampler.h"
#include "tail_count.h"

#include <R_ext/Random.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

namespace {

// A uniform double in [0, 1) from the top 53 bits of a draw.
double Uniform(SplitSampler& sampler) {
  return static_cast<double>(sampler.Next() >> 11) * (1.0 / 9007199254740992.0);
}

// log(exp(a) + exp(b)), without overflow.
double LogAddExp(double a, double b) {
  return std::max(a, b) + std::log1p(std::exp(-std::fabs(a - b)));
}

// log choose(n, k) from R's log-gamma, as the package's other log factorials (LogFactorials()),
// so that the platform's libm does not enter. Its arguments here are at least 1 (or NaN), where
// lgammafn() neither warns nor touches any state of R: it may run on any thread.
double LogChoose(double n, double k) {
  return R::lgammafn(n + 1) - R::lgammafn(k + 1) - R::lgammafn(n - k + 1);
}

// The number of good items among `draws` taken without replacement from good + bad, by
// inversion from the mode outwards: about as many steps as the standard deviation.
std::int64_t Hypergeometric(SplitSampler& sampler, std::int64_t good, std::int64_t bad,
                            std::int64_t draws, double& steps) {
  if (draws <= 0 || good <= 0) return 0;
  if (bad <= 0) return draws;
  const std::int64_t low = std::max<std::int64_t>(0, draws - bad);
  const std::int64_t high = std::min(good, draws);
  if (low == high) return low;
  const double g = static_cast<double>(good), b = static_cast<double>(bad),
               d = static_cast<double>(draws);
  std::int64_t mode = static_cast<std::int64_t>((d + 1) * (g + 1) / (g + b + 2));
  mode = std::min(std::max(mode, low), high);
  const double at_mode = std::exp(LogChoose(g, mode) + LogChoose(b, d - mode) - LogChoose(g + b, d));
  double u = Uniform(sampler) - at_mode;
  if (u < 0) return mode;
  std::int64_t left = mode, right = mode;
  double p_left = at_mode, p_right = at_mode;
  // the log of the binomial coefficients costs about as much as a few dozen steps
  steps += 32;
  while (left > low || right < high) {
    steps += 1;
    if (right < high) {
      const double x = static_cast<double>(right);
      p_right *= (g - x) * (d - x) / ((x + 1) * (b - d + x + 1));
      ++right;
      u -= p_right;
      if (u < 0) return right;
    }
    if (left > low) {
      const double x = static_cast<double>(left);
      p_left *= x * (b - d + x) / ((g - x + 1) * (d - x + 1));
      --left;
      u -= p_left;
      if (u < 0) return left;
    }
  }
  return mode;  // what rounding leaves of u
}

// The blocks of tied values: the x and y values in each, and the gap after it (the last none).
struct ExchangeBlocks {
  std::vector<int> x_count;
  std::vector<int> y_count;
  std::vector<double> gap;
  std::vector<std::int64_t> end;  // pooled values up to the end of each block
};

ExchangeBlocks BlocksOf(const PooledSample& pooled) {
  ExchangeBlocks blocks;
  const int n = pooled.p + pooled.q;
  int x_before = 0, end_before = 0;
  for (int k = 1; k <= n; ++k) {
    if (k < n && pooled.gaps[k - 1] == 0) continue;
    const int x = k < n ? pooled.from_x[k - 1] : pooled.p;
    blocks.x_count.push_back(x - x_before);
    blocks.y_count.push_back((k - end_before) - (x - x_before));
    blocks.gap.push_back(k < n ? pooled.gaps[k - 1] : 0.0);
    blocks.end.push_back(k);
    x_before = x;
    end_before = k;
  }
  return blocks;
}

// Bins of m for the first round's estimates of P_m: each m up to 64, then 16 bins an octave.
int BinOf(int m) {
  if (m <= 64) return m;
  return 64 + static_cast<int>(std::floor(16 * std::log2(m / 64.0))) + 1;
}

// A law over m = 1..M as its cumulative sums, drawn by bisection.
int DrawFrom(const std::vector<double>& cumulative, SplitSampler& sampler) {
  const double u = Uniform(sampler) * cumulative.back();
  const auto at = std::upper_bound(cumulative.begin(), cumulative.end(), u);
  return static_cast<int>(std::min<std::ptrdiff_t>(at - cumulative.begin(),
                                                   static_cast<std::ptrdiff_t>(cumulative.size()) - 1)) + 1;
}

std::vector<double> Cumulative(const std::vector<double>& law) {
  std::vector<double> c(law.size());
  std::partial_sum(law.begin(), law.end(), c.begin());
  return c;
}

// The tilts of the exchanges: theta = 0 draws the m x values and m y values uniformly, and
// theta > 0 draws them with probability proportional to prod exp(theta s) over the values
// exchanged (conditional Poisson sampling), s the standardised first-order change of T when
// that value changes sample. Tilted draws keep T large, as the splits of the far tail do.
// Negative tilts serve the splits near the mirror image of the observed one (all of the smaller
// sample exchanged), which with sizes alike reach T as well.
constexpr double kTilts[] = {0.0, 1.0, 2.0, 4.0, 8.0, -1.0, -2.0, -4.0, -8.0};
constexpr int kTiltCount = 9;

// Tilted draws up to this many exchanges, and tables of the tilted laws of at most this many
// cells in all.
constexpr int kMostTilted = 64;
constexpr double kTiltCells = 4194304.0;

// The largest weight is counted this many times more in the variance of the estimate (see
// `estimate` below). Over 200 seeds at 20 + 27 normal values rounded to 0.1 (p 2.0e-7), the
// sample variances alone left the estimates spread 1.50 times their standard errors, 18 of them
// more than 3 below p and none above. With the spread between the rounds as well, at 5 + 300
// lognormal values (p 2.6e-7) the spread was 1.03, 0.95 and 0.89 times the standard error with
// the largest weight counted 0, 1 and 2 times more (tools/exchange-se.R).
constexpr double kLargestWeightCounted = 2.0;

// The conditional Poisson law of r values of one sample over its blocks: weights
// exp(theta (s_b - top)) <= 1 for each value of block b, and the sums over the blocks from b on
// of the weights of all ways to take r values there, e[b (R + 1) + r] (elementary symmetric
// polynomials of the weights, R the most tilted exchanges).
struct TiltedLaw {
  std::vector<double> weight;
  std::vector<double> term;  // choose(u_b, j) weight_b^j at b (R + 1) + j
  std::vector<double> suffix;
  double top;
  int most;
};

TiltedLaw TiltLaw(const std::vector<int>& counts, const std::vector<double>& score, double theta,
                  int most, const std::vector<double>& lf) {
  const int blocks = static_cast<int>(counts.size());
  TiltedLaw law;
  law.most = most;
  // log weights theta s_b, at most 1 as weights: relative to the largest
  law.top = -INFINITY;
  for (int b = 0; b < blocks; ++b) law.top = std::max(law.top, theta * score[b]);
  law.weight.resize(blocks);
  for (int b = 0; b < blocks; ++b) law.weight[b] = std::exp(theta * score[b] - law.top);
  const int width = most + 1;
  law.term.assign(static_cast<std::size_t>(blocks) * width, 0.0);
  for (int b = 0; b < blocks; ++b) {
    const int u = counts[b];
    double power = 1.0;
    for (int j = 0; j <= std::min(u, most); ++j) {
      law.term[static_cast<std::size_t>(b) * width + j] = std::exp(lf[u] - lf[j] - lf[u - j]) * power;
      power *= law.weight[b];
    }
  }
  law.suffix.assign(static_cast<std::size_t>(blocks + 1) * width, 0.0);
  law.suffix[static_cast<std::size_t>(blocks) * width] = 1.0;
  for (int b = blocks - 1; b >= 0; --b) {
    const double* after = &law.suffix[static_cast<std::size_t>(b + 1) * width];
    const double* term = &law.term[static_cast<std::size_t>(b) * width];
    double* here = &law.suffix[static_cast<std::size_t>(b) * width];
    const int u = counts[b];
    for (int r = 0; r <= most; ++r) {
      double sum = 0.0;
      for (int j = 0; j <= std::min(u, r); ++j) sum += term[j] * after[r - j];
      here[r] = sum;
    }
  }
  return law;
}

// The values exchanged on one side of a split: the count taken from each block, where positive.
struct Taken {
  std::vector<int> block;
  std::vector<int> count;
  void Add(int b, int j) {
    block.push_back(b);
    count.push_back(j);
  }
  void Clear() {
    block.clear();
    count.clear();
  }
  // the sum of `weight` over the values taken
  double Sum(const std::vector<double>& weight) const {
    double sum = 0.0;
    for (std::size_t i = 0; i < block.size(); ++i) sum += count[i] * weight[block[i]];
    return sum;
  }
};

// r values of the sample drawn from a tilted law: their counts, block by block, added (times
// `sign`) to `change` and to `taken`. `steps` counts the blocks visited and the counts tried in
// them.
void DrawTilted(const TiltedLaw& law, const std::vector<int>& counts, int r, int sign,
                SplitSampler& sampler, std::vector<std::int64_t>& change, Taken& taken,
                double& steps) {
  const int width = law.most + 1;
  const int blocks = static_cast<int>(counts.size());
  for (int b = 0; b < blocks && r > 0; ++b) {
    const double* after = &law.suffix[static_cast<std::size_t>(b + 1) * width];
    const double* term = &law.term[static_cast<std::size_t>(b) * width];
    const double total = law.suffix[static_cast<std::size_t>(b) * width + r];
    const int u = counts[b];
    double u01 = Uniform(sampler) * total;
    int j = 0;
    for (; j < std::min(u, r); ++j) {
      u01 -= term[j] * after[r - j];
      if (u01 < 0) break;
    }
    change[b] += sign * j;
    if (j > 0) taken.Add(b, j);
    steps += 1 + j;
    r -= j;
  }
}

// The shares w_m of the splits m exchanges away, in logs (with the factor 2 of the folded law),
// and the three laws over m = 1..M that the first round mixes, relative to the largest share:
// the shares themselves, the shares tempered to about five times their spread (the edge of the
// bulk, where the tail of large pooled samples lies), and 1 / m (every scale, down to the
// observed split's neighbours).
struct ExchangeShares {
  std::vector<double> log_w;
  std::vector<double> log_fold;
  std::vector<double> share, tempered, scales;  // m at m - 1
  double share_sum, tempered_sum, scale_sum;
  double log_splits;  // log choose(N, p)
};

ExchangeShares SharesOf(int p, int q, int most_m, bool folded, const std::vector<double>& lf) {
  const std::int64_t n = static_cast<std::int64_t>(p) + q;
  ExchangeShares s;
  s.log_splits = lf[n] - lf[p] - lf[q];
  s.log_w.assign(most_m + 1, 0.0);
  s.log_fold.assign(most_m + 1, 0.0);
  for (int m = 0; m <= most_m; ++m) {
    if (folded && 2 * m != p) s.log_fold[m] = std::log(2.0);
    s.log_w[m] = (lf[p] - lf[m] - lf[p - m]) + (lf[q] - lf[m] - lf[q - m]) - s.log_splits +
                 s.log_fold[m];
  }
  const double top_w = *std::max_element(s.log_w.begin() + 1, s.log_w.end());
  s.share.resize(most_m);
  s.tempered.resize(most_m);
  s.scales.resize(most_m);
  s.share_sum = 0.0;
  s.tempered_sum = 0.0;
  s.scale_sum = 0.0;
  for (int m = 1; m <= most_m; ++m) {
    s.share[m - 1] = std::exp(s.log_w[m] - top_w);
    s.tempered[m - 1] = std::exp((s.log_w[m] - top_w) / 25);
    s.scales[m - 1] = 1.0 / m;
    s.share_sum += s.share[m - 1];
    s.tempered_sum += s.tempered[m - 1];
    s.scale_sum += s.scales[m - 1];
  }
  return s;
}

// The first-order change of T when a value of block b changes sample: proportional to -R_b for
// an x value leaving x and +R_b for a y value joining it, R_b the integral of F_x - F_y from the
// block on; standardised over the pooled values (all 0 where R_b does not vary, `spread` 0).
struct ExchangeScores {
  std::vector<double> x;
  std::vector<double> y;
  double spread;
};

ExchangeScores ScoresOf(const ExchangeBlocks& blocks, int p, int q) {
  const int count = static_cast<int>(blocks.gap.size());
  const std::int64_t n = static_cast<std::int64_t>(p) + q;
  std::vector<double> rest(count, 0.0);
  double after = 0.0;
  std::int64_t a = p;
  for (int b = count - 1; b >= 0; --b) {
    if (b + 1 < count) {
      const double d = static_cast<double>(a) / p - static_cast<double>(blocks.end[b] - a) / q;
      after += blocks.gap[b] * d;
    }
    rest[b] = after;
    a -= blocks.x_count[b];
  }
  double mean = 0.0, square = 0.0;
  for (int b = 0; b < count; ++b) {
    const double size = blocks.x_count[b] + blocks.y_count[b];
    mean += size * rest[b];
    square += size * rest[b] * rest[b];
  }
  mean /= static_cast<double>(n);
  ExchangeScores s;
  s.spread = std::sqrt(std::max(square / static_cast<double>(n) - mean * mean, 0.0));
  s.x.resize(count);
  s.y.resize(count);
  for (int b = 0; b < count; ++b) {
    s.x[b] = s.spread > 0 ? -rest[b] / s.spread : 0.0;
    s.y[b] = s.spread > 0 ? rest[b] / s.spread : 0.0;
  }
  return s;
}

// The tilted laws of the exchanges, for m up to `most` within the cells of their tables, and
// the logs of their normalising sums e_m (NaN where they are out of the range of doubles or the
// law is not made).
struct TiltedExchanges {
  int most;
  std::vector<TiltedLaw> x_laws, y_laws;  // tilt t at t - 1
  std::vector<double> log_norm;           // (m, t) at m kTiltCount + t
  double LogNorm(int m, int t) const {
    return log_norm[static_cast<std::size_t>(m) * kTiltCount + t];
  }
  // whether the cell of m exchanges under tilt t can be drawn
  bool Usable(int m, int t) const { return t == 0 || (m <= most && !std::isnan(LogNorm(m, t))); }
};

TiltedExchanges TiltedExchangesOf(const ExchangeBlocks& blocks, const ExchangeScores& scores,
                                  int most_m, const std::vector<double>& lf) {
  const int count = static_cast<int>(blocks.gap.size());
  TiltedExchanges e;
  int tilted = scores.spread > 0 ? std::min(most_m, kMostTilted) : 0;
  tilted = std::min<double>(tilted, std::floor(kTiltCells / (4.0 * (kTiltCount - 1) * (count + 1))) - 1);
  e.most = std::max(tilted, 0);
  e.x_laws.resize(kTiltCount - 1);
  e.y_laws.resize(kTiltCount - 1);
  e.log_norm.assign(static_cast<std::size_t>(e.most + 1) * kTiltCount, NAN);
  for (int t = 1; t < kTiltCount && e.most > 0; ++t) {
    e.x_laws[t - 1] = TiltLaw(blocks.x_count, scores.x, kTilts[t], e.most, lf);
    e.y_laws[t - 1] = TiltLaw(blocks.y_count, scores.y, kTilts[t], e.most, lf);
    for (int m = 1; m <= e.most; ++m) {
      const double ex = e.x_laws[t - 1].suffix[m];
      const double ey = e.y_laws[t - 1].suffix[m];
      e.log_norm[static_cast<std::size_t>(m) * kTiltCount + t] =
          ex > 0 && ey > 0 && std::isfinite(ex) && std::isfinite(ey) ? std::log(ex) + std::log(ey) : NAN;
    }
  }
  return e;
}

// Whole splits tilted along the principal direction of T. Far from the observed split the tail
// also lies about the splits of the largest statistics (at 40 + 400 lognormal, T with x the 40
// largest values was 5 times the observed T, 34 exchanges away), which exchanges from the
// observed split seldom reach. T is a quadratic form in the labels, sum_g d_g (N a_g - p g)^2;
// its leading eigenvector v (by power iteration, centred) points to them. These draws take the
// values of the smaller sample (r of them) with probability proportional to prod exp(theta v_b),
// for tilts of both signs. They need every value distinct (a block is a value, so that a split
// is its set of values), and their tables at most half as many cells as those of the tilted
// exchanges (16 MB).
constexpr double kWholeTilts[] = {0.5, 1.0, 2.0, 4.0, 8.0, -0.5, -1.0, -2.0, -4.0, -8.0};
constexpr int kWholeTiltCount = 10;

struct WholeSplits {
  bool on;
  int r;
  std::vector<double> direction;  // all 0 where the draws are off
  double direction_sum;
  std::vector<TiltedLaw> laws;    // tilt k at k
  std::vector<double> log_norm;
};

// The leading direction of T over the blocks (at least 3 of them), from the ranks standardised
// and by power iteration.
std::vector<double> LeadingDirection(const ExchangeBlocks& blocks) {
  const int count = static_cast<int>(blocks.gap.size());
  std::vector<double> direction(count, 0.0);
  const double rank_spread = std::sqrt((static_cast<double>(count) * count - 1) / 12.0);
  for (int b = 0; b < count; ++b) direction[b] = (b - (count - 1) / 2.0) / rank_spread;
  std::vector<double> next(count);
  for (int iteration = 0; iteration < 50; ++iteration) {
    // M v = L' D L v, L the cumulative sum over the gaps
    double partial = 0.0;
    for (int b = 0; b + 1 < count; ++b) {
      partial += direction[b];
      next[b] = blocks.gap[b] * partial;
    }
    next[count - 1] = 0.0;
    double after = 0.0;
    for (int b = count - 1; b >= 0; --b) {
      after += next[b];
      next[b] = after;
    }
    double centre = 0.0;
    for (int b = 0; b < count; ++b) centre += next[b];
    centre /= count;
    double norm = 0.0;
    for (int b = 0; b < count; ++b) {
      next[b] -= centre;
      norm += next[b] * next[b];
    }
    norm = std::sqrt(norm / count);
    if (!(norm > 0) || !std::isfinite(norm)) break;
    for (int b = 0; b < count; ++b) direction[b] = next[b] / norm;
  }
  return direction;
}

WholeSplits WholeSplitsOf(const ExchangeBlocks& blocks, int p, int q, const std::vector<double>& lf) {
  const int count = static_cast<int>(blocks.gap.size());
  const std::int64_t n = static_cast<std::int64_t>(p) + q;
  WholeSplits w;
  w.r = std::min(p, q);
  w.on = count == n && n >= 3 && 4.0 * (count + 1) * (w.r + 1) * kWholeTiltCount <= kTiltCells;
  w.direction.assign(count, 0.0);
  if (w.on) {
    w.direction = LeadingDirection(blocks);
    const std::vector<int> ones(count, 1);
    for (int k = 0; k < kWholeTiltCount; ++k) {
      w.laws.push_back(TiltLaw(ones, w.direction, kWholeTilts[k], w.r, lf));
      const double e_r = w.laws.back().suffix[w.r];
      w.log_norm.push_back(e_r > 0 && std::isfinite(e_r) ? std::log(e_r) : NAN);
    }
  }
  w.direction_sum = 0.0;
  for (int b = 0; b < count; ++b) w.direction_sum += w.direction[b];
  return w;
}

// Everything the draws are made from, fixed for the whole estimate: the design, the threshold
// of the tail, the shares and laws above, and the first round's law over the cells. The cells:
// (m, tilt t) at (m - 1) kTiltCount + t, then the whole tilts.
struct ExchangeLaws {
  int p, q;
  std::int64_t n;
  int count;  // blocks of tied values
  bool folded;
  int most_m;
  double divisor;    // p q N
  double threshold;  // of the sums of the gap terms
  ExchangeShares shares;
  ExchangeScores scores;
  TiltedExchanges tilted;
  WholeSplits whole;
  std::size_t observed_cells;
  std::size_t cells_of_law;
  std::vector<double> first_law;
};

// The first round's law: mostly the uniform law over splits and the edge of its bulk, the rest
// every scale of m; half of each m untilted, half over its usable tilts; and a fifth on the
// whole tilts where they are drawn.
std::vector<double> FirstLaw(const ExchangeLaws& laws) {
  const ExchangeShares& s = laws.shares;
  std::vector<double> law(laws.cells_of_law, 0.0);
  for (int m = 1; m <= laws.most_m; ++m) {
    int ways = 0;
    for (int t = 1; t < kTiltCount; ++t) ways += laws.tilted.Usable(m, t);
    const double at_m = 0.4 * s.share[m - 1] / s.share_sum + 0.3 * s.tempered[m - 1] / s.tempered_sum +
                        0.3 * s.scales[m - 1] / s.scale_sum;
    law[static_cast<std::size_t>(m - 1) * kTiltCount] = ways > 0 ? 0.5 * at_m : at_m;
    for (int t = 1; t < kTiltCount; ++t) {
      if (laws.tilted.Usable(m, t)) law[static_cast<std::size_t>(m - 1) * kTiltCount + t] = 0.5 * at_m / ways;
    }
  }
  for (int k = 0; k < kWholeTiltCount && laws.whole.on; ++k) {
    if (k == 0) {
      for (std::size_t c = 0; c < laws.observed_cells; ++c) law[c] *= 0.8;
    }
    if (!std::isnan(laws.whole.log_norm[k])) law[laws.observed_cells + k] = 0.2 / kWholeTiltCount;
  }
  return law;
}

// With equal sizes the split m exchanges away is the mirror image (labels swapped) of one p - m
// away, with the same statistic: the draws go to m <= p / 2 (`most_m`), each m < p - m standing
// for both, and the observed split for itself and its mirror image.
ExchangeLaws LawsOf(const PooledSample& pooled, const ExchangeBlocks& blocks, int most_m, bool folded) {
  ExchangeLaws laws;
  laws.p = pooled.p;
  laws.q = pooled.q;
  laws.n = static_cast<std::int64_t>(laws.p) + laws.q;
  laws.count = static_cast<int>(blocks.gap.size());
  laws.folded = folded;
  laws.most_m = most_m;
  laws.divisor = static_cast<double>(laws.p) * laws.q * static_cast<double>(laws.n);
  laws.threshold = AtLeastThreshold(ObservedGapSum(pooled) / laws.divisor, pooled.positive);
  const std::vector<double> lf = LogFactorials(static_cast<int>(laws.n));
  laws.shares = SharesOf(laws.p, laws.q, most_m, folded, lf);
  laws.scores = ScoresOf(blocks, laws.p, laws.q);
  laws.tilted = TiltedExchangesOf(blocks, laws.scores, most_m, lf);
  laws.whole = WholeSplitsOf(blocks, laws.p, laws.q, lf);
  laws.observed_cells = static_cast<std::size_t>(most_m) * kTiltCount;
  laws.cells_of_law = laws.observed_cells + (laws.whole.on ? kWholeTiltCount : 0);
  laws.first_law = FirstLaw(laws);
  return laws;
}

// Splits drawn cell by cell, each as the change of the counts of x values block by block from
// the observed split, with whether its statistic is at least T and its density under a law
// over the cells. `cells` counts the cost of the draws so far.
class ExchangeDraws {
 public:
  ExchangeDraws(const ExchangeBlocks& blocks, const ExchangeLaws& laws, SplitSampler& sampler)
      : blocks_(blocks), laws_(laws), sampler_(sampler), poll_(kInterruptInterval),
        ones_(laws.count, 1), change_(laws.count, 0), chosen_(laws.count, 0) {
    // the block of each x and y value in the pooled order, for the uniform draws by index
    for (int b = 0; b < laws.count; ++b) {
      x_block_.insert(x_block_.end(), blocks.x_count[b], b);
      y_block_.insert(y_block_.end(), blocks.y_count[b], b);
    }
    x_order_.resize(laws.p);
    y_order_.resize(laws.q);
    std::iota(x_order_.begin(), x_order_.end(), 0);
    std::iota(y_order_.begin(), y_order_.end(), 0);
  }

  // One split from the cell: whether its statistic is at least T.
  bool Draw(std::size_t cell) {
    if (cell < laws_.observed_cells) {
      return DrawAt(static_cast<int>(cell / kTiltCount) + 1, static_cast<int>(cell % kTiltCount));
    }
    return DrawWhole(static_cast<int>(cell - laws_.observed_cells));
  }

  // The exchanges of the split just drawn from the observed split.
  int Exchanged() const { return observed_m_; }

  double LogDensity(const std::vector<double>& law) const;

  double cells = 0.0;

 private:
  bool DrawAt(int m, int t);
  bool DrawWhole(int k);
  void DrawByIndex(int m);
  void DrawByBlock(int m);
  bool Reaches(bool collect);
  double WholeLogRatio(int k) const;

  const ExchangeBlocks& blocks_;
  const ExchangeLaws& laws_;
  SplitSampler& sampler_;
  InterruptPoll poll_;
  const std::vector<int> ones_;
  std::vector<int> x_block_, y_block_;
  std::vector<int> x_order_, y_order_;
  std::vector<std::int64_t> change_;  // y values in minus x values out, per block
  std::vector<std::int64_t> chosen_;
  Taken x_taken_, y_taken_, whole_taken_;
  // the exchanges of the split just drawn from the observed split, and the sum of the direction
  // over the values of the smaller sample there
  int observed_m_ = 0;
  double on_direction_ = 0.0;
};

// The statistic of the split in `change_`, in the order of the gaps as the other passes form it,
// whether it is at least T; `change_` is left all 0. With `collect`, the exchanges from the
// observed split too.
bool ExchangeDraws::Reaches(bool collect) {
  const int p = laws_.p, count = laws_.count;
  const std::int64_t n = laws_.n;
  const bool whole = laws_.whole.on;
  const std::vector<double>& direction = laws_.whole.direction;
  double sum = 0.0, along = 0.0;
  std::int64_t a = 0;
  for (int b = 0; b < count; ++b) {
    const std::int64_t in_x = blocks_.x_count[b] + change_[b];
    if (collect && change_[b] != 0) (change_[b] < 0 ? x_taken_ : y_taken_).Add(b, 1);
    change_[b] = 0;
    if (whole) along += in_x * direction[b];
    if (b + 1 == count) break;
    a += in_x;
    sum += GapTerm(blocks_.gap[b], static_cast<double>(n * a - p * blocks_.end[b]));
  }
  on_direction_ = p <= laws_.q ? along : laws_.whole.direction_sum - along;
  cells += count;
  poll_.Add(count);
  return sum / laws_.divisor >= laws_.threshold;
}

// One split drawn whole by tilt k; with equal sizes, a split more than p / 2 exchanges away
// stands for its mirror image.
bool ExchangeDraws::DrawWhole(int k) {
  const int p = laws_.p, q = laws_.q, count = laws_.count;
  x_taken_.Clear();
  y_taken_.Clear();
  whole_taken_.Clear();
  DrawTilted(laws_.whole.laws[k], ones_, laws_.whole.r, 1, sampler_, chosen_, whole_taken_, cells);
  int away = 0;
  for (int b = 0; b < count; ++b) {
    const std::int64_t in_x = p <= q ? chosen_[b] : 1 - chosen_[b];
    away += static_cast<int>(blocks_.x_count[b] == 1 && in_x == 0);
    change_[b] = in_x;
    chosen_[b] = 0;
  }
  const bool mirrored = laws_.folded && 2 * away > p;
  for (int b = 0; b < count; ++b) {
    change_[b] = (mirrored ? 1 - change_[b] : change_[b]) - blocks_.x_count[b];
  }
  cells += 2.0 * count;
  const bool hit = Reaches(true);
  observed_m_ = static_cast<int>(x_taken_.block.size());
  return hit;
}

// m x values and m y values drawn uniformly by index.
void ExchangeDraws::DrawByIndex(int m) {
  ShuffleRange(sampler_, x_order_, 0, m, [&](int, int i) {
    --change_[x_block_[i]];
    x_taken_.Add(x_block_[i], 1);
  });
  ShuffleRange(sampler_, y_order_, 0, m, [&](int, int i) {
    ++change_[y_block_[i]];
    y_taken_.Add(y_block_[i], 1);
  });
  cells += 2.0 * m;
}

// The same by a hypergeometric draw per block, where m is large beside the number of blocks.
void ExchangeDraws::DrawByBlock(int m) {
  std::int64_t x_left = laws_.p, y_left = laws_.q, out = m, in = m;
  for (int b = 0; b < laws_.count && (out > 0 || in > 0); ++b) {
    const std::int64_t r = Hypergeometric(sampler_, blocks_.x_count[b], x_left - blocks_.x_count[b], out, cells);
    const std::int64_t s = Hypergeometric(sampler_, blocks_.y_count[b], y_left - blocks_.y_count[b], in, cells);
    change_[b] = s - r;
    if (r > 0) x_taken_.Add(b, static_cast<int>(r));
    if (s > 0) y_taken_.Add(b, static_cast<int>(s));
    x_left -= blocks_.x_count[b];
    y_left -= blocks_.y_count[b];
    out -= r;
    in -= s;
  }
  cells += 2.0 * laws_.count;
}

// One split m exchanges away under tilt t.
bool ExchangeDraws::DrawAt(int m, int t) {
  x_taken_.Clear();
  y_taken_.Clear();
  observed_m_ = m;
  if (t > 0) {
    DrawTilted(laws_.tilted.x_laws[t - 1], blocks_.x_count, m, -1, sampler_, change_, x_taken_, cells);
    DrawTilted(laws_.tilted.y_laws[t - 1], blocks_.y_count, m, 1, sampler_, change_, y_taken_, cells);
  } else if (static_cast<double>(m) <= 32.0 * laws_.count) {
    DrawByIndex(m);
  } else {
    DrawByBlock(m);
  }
  return Reaches(false);
}

// A split drawn whole by tilt k has P = prod exp(theta v_b) / e_r over the values of the
// smaller sample, and with equal sizes its mirror image stands for it too: the log of its ratio
// to the uniform law over splits.
double ExchangeDraws::WholeLogRatio(int k) const {
  const WholeSplits& whole = laws_.whole;
  const double base = -whole.r * whole.laws[k].top - whole.log_norm[k] + laws_.shares.log_splits;
  double log_ratio = kWholeTilts[k] * on_direction_ + base;
  if (laws_.folded && 2 * observed_m_ < laws_.p) {
    const double mirror = kWholeTilts[k] * (whole.direction_sum - on_direction_) + base;
    log_ratio = LogAddExp(log_ratio, mirror);
  }
  return log_ratio;
}

// log of the density of the split just drawn, at m, under a law over the cells, relative to the
// uniform law over splits: log sum_t law(m, t) P_t(split) / P_uniform(split).
double ExchangeDraws::LogDensity(const std::vector<double>& law) const {
  const int m = observed_m_;
  const ExchangeShares& shares = laws_.shares;
  const TiltedExchanges& tilted = laws_.tilted;
  // a table of exchanges has P_0 = w_m prod choose(u_b, r_b) choose(v_b, s_b) /
  // (choose(p, m) choose(q, m)) in the untilted cell, prod choose(u_b, r_b) w_b^r_b / e_m
  // (times the same for y) in a tilted one, and prod choose(u_b, r_b) choose(v_b, s_b) /
  // choose(N, p) under the uniform law over splits
  const double scores = x_taken_.Sum(laws_.scores.x) + y_taken_.Sum(laws_.scores.y);
  double terms[kTiltCount + kWholeTiltCount];
  double top = -INFINITY;
  for (int k = 0; k < kWholeTiltCount; ++k) {
    terms[kTiltCount + k] = -INFINITY;
    if (!laws_.whole.on) continue;
    const double weight = law[laws_.observed_cells + k];
    if (!(weight > 0)) continue;
    terms[kTiltCount + k] = std::log(weight) + WholeLogRatio(k) - shares.log_fold[m];
    top = std::max(top, terms[kTiltCount + k]);
  }
  for (int t = 0; t < kTiltCount; ++t) {
    const double weight =
        m >= 1 && m <= laws_.most_m ? law[static_cast<std::size_t>(m - 1) * kTiltCount + t] : 0.0;
    if (!(weight > 0)) {
      terms[t] = -INFINITY;
      continue;
    }
    double log_ratio;
    if (t == 0) {
      log_ratio = -shares.log_w[m];
    } else {
      log_ratio = kTilts[t] * scores - m * (tilted.x_laws[t - 1].top + tilted.y_laws[t - 1].top) -
                  tilted.LogNorm(m, t) + shares.log_splits - shares.log_fold[m];
    }
    terms[t] = std::log(weight) + log_ratio;
    top = std::max(top, terms[t]);
  }
  double sum = 0.0;
  for (int t = 0; t < kTiltCount + kWholeTiltCount; ++t) sum += std::exp(terms[t] - top);
  return top + std::log(sum);
}

// What the hits have shown, each counted by its weight w / pi under its round's law, all
// relative to exp(top), the largest weight so far: by round, the sums of the weights and of
// their squares; by cell, the second moments of the weights under the cell's own law.
class HitWeights {
 public:
  explicit HitWeights(std::size_t cells) : moment_(cells, 0.0), cell_draws_(cells, 0.0) {}

  void StartRound() { rounds_.push_back({0.0, 0.0, 0.0}); }
  double RoundDraws() const { return rounds_.back().draws; }
  void Drawn(std::size_t cell) {
    cell_draws_[cell] += 1;
    rounds_.back().draws += 1;
  }
  // a hit of weight exp(log_weight) drawn from the cell, of probability `at_cell` under the
  // round's law
  void AddHit(std::size_t cell, double log_weight, double at_cell) {
    Rescale(log_weight);
    const double w = std::exp(log_weight - top_);
    hit_count_ += 1;
    rounds_.back().sum += w;
    rounds_.back().square += w * w;
    const double own = at_cell * w;
    moment_[cell] += own * own;
  }
  ExchangeEstimate Estimate(double log_observed) const;
  void NextLaw(const ExchangeLaws& laws, std::vector<double>& law) const;

 private:
  struct Round {
    double draws;
    double sum;
    double square;
  };
  void Rescale(double new_top);

  std::vector<Round> rounds_;
  double top_ = -INFINITY;
  double hit_count_ = 0.0;
  std::vector<double> moment_, cell_draws_;
};

void HitWeights::Rescale(double new_top) {
  if (!(new_top > top_)) return;
  if (std::isfinite(top_)) {
    const double f = std::exp(top_ - new_top), f2 = f * f;
    for (Round& r : rounds_) {
      r.sum *= f;
      r.square *= f2;
    }
    for (double& v : moment_) v *= f2;
  }
  top_ = new_top;
}

// The estimate from the rounds so far, weighted by their draws, with the observed split's own
// share exp(log_observed) added exactly. Its variance is the larger of two. The first, the
// rounds' own variances, with the largest weight so far counted twice more: the weights are
// heavy-tailed where the tail lies in part far from where the draws go, and a run that has not
// yet drawn the rare heavy ones has both a low estimate and a low sample variance. The second,
// the spread between the rounds' estimates: each round's law follows the hits before it, so a
// round that missed part of the tail leaves the next ones short of it too, which the rounds' own
// variances do not see.
ExchangeEstimate HitWeights::Estimate(double log_observed) const {
  double total = 0.0;
  for (const Round& r : rounds_) total += r.draws;
  ExchangeEstimate e{log_observed, INFINITY, total, hit_count_};
  if (hit_count_ == 0) return e;
  double mean = 0.0, within = 0.0;
  int drawn = 0;
  for (const Round& r : rounds_) {
    if (r.draws == 0) continue;
    const double m1 = r.sum / r.draws;
    const double v = std::max(r.square / r.draws - m1 * m1, 0.0) / r.draws;
    const double share_of_draws = r.draws / total;
    mean += share_of_draws * m1;
    within += share_of_draws * share_of_draws * v;
    ++drawn;
  }
  // the largest weight is exp(top), 1 in these units
  within += kLargestWeightCounted / (total * total);
  double between = 0.0;
  if (drawn >= 2) {
    for (const Round& r : rounds_) {
      if (r.draws == 0) continue;
      const double share_of_draws = r.draws / total;
      const double off = r.sum / r.draws - mean;
      between += share_of_draws * share_of_draws * off * off;
    }
    between *= drawn / (drawn - 1.0);
  }
  const double variance = std::max(within, between);
  const double log_sampled = top_ + std::log(mean);
  e.log_p = LogAddExp(log_sampled, log_observed);
  e.relative_se = std::sqrt(variance) * std::exp(top_ - e.log_p);
  return e;
}

// The law of the next round from the hits so far: mostly on the cells whose hits weigh most, by
// the square root of the second moment of their weights (the allocation of least variance for
// separate cells); the rest on the uniform law and as in the first round. A fifth on the uniform
// law over splits keeps every weight within 5 times that of a uniform draw.
void HitWeights::NextLaw(const ExchangeLaws& laws, std::vector<double>& law) const {
  std::vector<double> allocation(laws.cells_of_law, 0.0);
  double allocated = 0.0;
  for (std::size_t c = 0; c < laws.cells_of_law; ++c) {
    if (cell_draws_[c] > 0 && moment_[c] > 0) {
      allocation[c] = std::sqrt(moment_[c] / cell_draws_[c]);
      allocated += allocation[c];
    }
  }
  const bool allocating = allocated > 0 && std::isfinite(allocated);
  for (std::size_t c = 0; c < laws.cells_of_law; ++c) {
    const bool observed = c < laws.observed_cells;
    const int m = observed ? static_cast<int>(c / kTiltCount) + 1 : 0;
    const int t = observed ? static_cast<int>(c % kTiltCount) : -1;
    const double plain = t == 0 ? laws.shares.share[m - 1] / laws.shares.share_sum : 0.0;
    const double cell_share = allocating ? allocation[c] / allocated : 0.0;
    law[c] = allocating ? 0.7 * cell_share + 0.2 * plain + 0.1 * laws.first_law[c]
                        : 0.2 * plain + 0.8 * laws.first_law[c];
  }
}

// A round of draws from `law`, to `most_draws` or until the draws have cost `most_cells`; the
// observed split itself is counted exactly, not drawn.
void RunRound(const std::vector<double>& law, double most_draws, double most_cells,
              SplitSampler& sampler, ExchangeDraws& draws, HitWeights& weights) {
  const std::vector<double> cumulative = Cumulative(law);
  weights.StartRound();
  while (weights.RoundDraws() < most_draws && draws.cells < most_cells) {
    const std::size_t cell = static_cast<std::size_t>(DrawFrom(cumulative, sampler) - 1);
    weights.Drawn(cell);
    if (!draws.Draw(cell) || draws.Exchanged() == 0) continue;
    const double log_weight = -draws.LogDensity(law);
    draws.cells += 4.0 * kTiltCount;
    weights.AddHit(cell, log_weight, law[cell]);
  }
}

}  // namespace

// The first round, half the least draws, finds the parts of the tail that the later rounds
// follow: at 20 + 27 normal values rounded to 0.1, with a quarter the largest error over 200
// seeds was 30 % (a run whose rounds all missed the splits near the mirror image), with half
// 18 %. Then rounds of growing size, each from a law made from all hits before it.
ExchangeEstimate EstimateTailByExchanges(const PooledSample& pooled, SplitSampler& sampler,
                                         double budget, double target, double deep_target,
                                         double least) {
  const int p = pooled.p, q = pooled.q;
  ExchangeEstimate result{0.0, 0.0, 0.0, 0.0};
  if (p == 0 || q == 0) return result;
  const bool folded = p == q;
  const int most_m = folded ? p / 2 : std::min(p, q);
  // one value each: the observed split and its mirror image are all the splits, p = 1
  if (most_m == 0) return result;
  const ExchangeBlocks blocks = BlocksOf(pooled);
  const ExchangeLaws laws = LawsOf(pooled, blocks, most_m, folded);
  ExchangeDraws draws(blocks, laws, sampler);
  HitWeights weights(laws.cells_of_law);
  const double log_observed = laws.shares.log_w[0];
  RunRound(laws.first_law, std::max(1024.0, std::floor(least / 2)), budget / 4, sampler, draws,
           weights);
  ExchangeEstimate e = weights.Estimate(log_observed);
  std::vector<double> law(laws.cells_of_law, 0.0);
  double size = 4096;
  while (draws.cells < budget) {
    weights.NextLaw(laws, law);
    RunRound(law, size, budget, sampler, draws, weights);
    e = weights.Estimate(log_observed);
    const double asked = e.log_p < std::log(kDeepTailP) ? deep_target : target;
    if (e.draws >= least && e.relative_se <= asked) break;
    size = std::floor(1.5 * size);
  }
  return e;
}

Rcpp::NumericVector ExchangeTailEstimate(Rcpp::NumericVector x, Rcpp::NumericVector y,
                                         double budget, double target, double deep_target,
                                         double least) {
  const PooledSample pooled = SortedPooledSample(x, y);
  SplitSampler sampler = SamplerFromR();
  const ExchangeEstimate e =
      EstimateTailByExchanges(pooled, sampler, budget, target, deep_target, least);
  return Rcpp::NumericVector::create(e.log_p, e.relative_se, e.draws, e.hits);
}

#include "strict_fp_end.h"
