// The one-sample statistic T1 = n * integral of (F_n - F0)^2 dt for the distributions of
// R's stats package that the test knows by name, and samples drawn from them: the statistic
// between the sorted data and the law's breakpoints by Gauss-Legendre, as the R version of the
// general distribution function does it, and the simulated p-value on the package's generator
// and threads (for the distributions whose functions this unit has of its own; the others on
// the main thread), drawn until `stop` samples reach T1 or B are drawn.
#include "strict_fp.h"

#include <Rcpp.h>
#include <Rmath.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "interrupt.h"
#include "one_sample.h"
#include "pooled_sample.h"
#include "split_sampler.h"
#include "threads.h"

namespace {

// The standard normal distribution function, from the tail that t lies in (relative accuracy
// in both tails), by the complementary error function.
double NormalCdf(double z, bool lower) { return 0.5 * std::erfc((lower ? -z : z) * M_SQRT1_2); }

// The standard normal quantile: a rational start (Abramowitz and Stegun 26.2.23, within 4.5e-4)
// refined by Halley's method on Phi(z) = u in the lower half, where Phi(z) - u keeps its
// relative accuracy; the upper half by symmetry (1 - u is exact there).
double NormalQuantile(double u) {
  if (!(u > 0 && u < 1)) return u <= 0 ? -INFINITY : INFINITY;
  if (u > 0.5) return -NormalQuantile(1 - u);
  if (u == 0.5) return 0;
  const double t = std::sqrt(-2 * std::log(u));
  double z = -(t - (2.515517 + t * (0.802853 + t * 0.010328)) /
                   (1 + t * (1.432788 + t * (0.189269 + t * 0.001308))));
  for (int i = 0; i < 4; ++i) {
    const double density = std::exp(-0.5 * z * z) / std::sqrt(2 * M_PI);
    const double e = (NormalCdf(z, true) - u) / density;
    const double step = e / (1 + 0.5 * z * e);
    z -= step;
    if (std::fabs(step) <= 1e-16 * std::fabs(z)) break;
  }
  return z;
}

// A distribution of R's stats package by its code (R/one_sample_compiled.R) and two parameters.
// The normal, lognormal, exponential, Weibull, logistic and uniform have their distribution and
// quantile functions here in closed form (or, for the normal, from erfc), free of R's API, so
// that the simulation draws from them on worker threads; the gamma, t, beta and chi-squared
// take R's (nmath), on the main thread only.
struct Distribution {
  int family;
  double a;
  double b;

  bool OwnCode() const { return family <= 3 || (family >= 5 && family <= 7); }

  double Cdf(double t, bool lower) const {
    switch (family) {
      case 1: return NormalCdf((t - a) / b, lower);
      case 2: return t <= 0 ? (lower ? 0 : 1) : NormalCdf((std::log(t) - a) / b, lower);
      case 3: return t <= 0 ? (lower ? 0 : 1) : lower ? -std::expm1(-t / a) : std::exp(-t / a);
      case 4: return R::pgamma(t, a, b, lower, 0);
      case 5: {
        if (t <= 0) return lower ? 0 : 1;
        const double z = std::pow(t / b, a);
        return lower ? -std::expm1(-z) : std::exp(-z);
      }
      case 6: return 1 / (1 + std::exp(lower ? -(t - a) / b : (t - a) / b));
      case 7: {
        const double u = t <= a ? 0 : t >= b ? 1 : (t - a) / (b - a);
        return lower ? u : t <= a ? 1 : t >= b ? 0 : (b - t) / (b - a);
      }
      case 8: return R::pt(t, a, lower, 0);
      case 9: return R::pbeta(t, a, b, lower, 0);
      default: return R::pchisq(t, a, lower, 0);
    }
  }

  // Q(u) for u in (0, 1)
  double Quantile(double u) const {
    switch (family) {
      case 1: return a + b * NormalQuantile(u);
      case 2: return std::exp(a + b * NormalQuantile(u));
      case 3: return -a * (u < 0.5 ? std::log1p(-u) : std::log(1 - u));
      case 4: return R::qgamma(u, a, b, 1, 0);
      case 5: return b * std::pow(u < 0.5 ? -std::log1p(-u) : -std::log(1 - u), 1 / a);
      case 6: return a + b * (std::log(u) - std::log1p(-u));
      case 7: return a + u * (b - a);
      case 8: return R::qt(u, a, 1, 0);
      case 9: return R::qbeta(u, a, b, 1, 0);
      default: return R::qchisq(u, a, 1, 0);
    }
  }
};

// Gauss-Legendre nodes and weights on [-1, 1], by Newton's method on P_m.
struct Rule {
  std::vector<double> x, w;
  explicit Rule(int m) : x(m), w(m) {
    for (int i = 0; i < m; ++i) {
      // P_m(z) and its derivative
      auto legendre = [m](double z, double* derivative) {
        double p0 = 1, p1 = z;
        for (int j = 2; j <= m; ++j) {
          const double p2 = ((2 * j - 1) * z * p1 - (j - 1) * p0) / j;
          p0 = p1;
          p1 = p2;
        }
        *derivative = m * (z * p1 - p0) / (z * z - 1);
        return p1;
      };
      double z = std::cos(M_PI * (i + 0.75) / (m + 0.5));
      double dp;
      for (int iter = 0; iter < 100; ++iter) {
        const double step = legendre(z, &dp) / dp;
        z -= step;
        if (std::fabs(step) < 1e-15 * std::fabs(z) + 1e-300) break;
      }
      legendre(z, &dp);
      x[m - 1 - i] = z;
      w[m - 1 - i] = 2 / ((1 - z * z) * dp * dp);
    }
  }
};

const Rule& RuleOf(int m) {
  static const Rule four(4), six(6), ten(10), sixteen(16);
  return m == 4 ? four : m == 6 ? six : m == 10 ? ten : sixteen;
}

// The law's breakpoints, support and median, shared by every sample tested against it.
struct Law {
  Distribution distribution;
  std::vector<double> breaks;
  double support_lo, support_hi;
  double median;
};

// F0 and 1 - F0 at t, the smaller of the two from its own tail (the upper one from the median
// on): one call of the distribution function.
struct Tails {
  double u, s;
  bool upper;
  Tails(const Law& law, double t) : upper(t >= law.median) {
    if (upper) {
      s = law.distribution.Cdf(t, false);
      u = 1 - s;
    } else {
      u = law.distribution.Cdf(t, true);
      s = 1 - u;
    }
  }
  // (F_n - F0)^2 with F_n = level / n, from the upper tails above the median
  double Distance2(double level, double n) const {
    const double diff = upper ? s - (n - level) / n : level / n - u;
    return diff * diff;
  }
};

// T1 of the sorted sample x.
double Statistic(const std::vector<double>& x, const Law& law, std::vector<double>& points) {
  const Distribution& d = law.distribution;
  const double n = static_cast<double>(x.size());
  points.resize(x.size() + law.breaks.size());
  std::merge(x.begin(), x.end(), law.breaks.begin(), law.breaks.end(), points.begin());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  double total = 0;
  std::size_t level = 0;  // values of x at or below the piece's start
  Tails at_lo(law, points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const double lo = points[i], hi = points[i + 1];
    while (level < x.size() && x[level] <= lo) ++level;
    const Tails at_hi(law, hi);
    const double rise = at_hi.u - at_lo.u;
    const double c = static_cast<double>(level);
    double piece = 0;
    if (rise < 1e-5 * std::min(at_hi.u, at_lo.s)) {
      // Simpson's rule on the ends and the middle where F0 rises by less than 1e-5 of the
      // nearer tail's mass (its error, about (rise / tail)^4 of the piece's integral, is then
      // far below that of the rest), at a third of the distribution function's calls of
      // Gauss-Legendre with 4 nodes
      piece = (at_lo.Distance2(c, n) + 4 * Tails(law, 0.5 * (lo + hi)).Distance2(c, n) +
               at_hi.Distance2(c, n)) / 6 * (hi - lo);
    } else {
      const Rule& rule = RuleOf(rise < 1e-3 ? 4 : rise < 1e-2 ? 6 : 10);
      for (std::size_t k = 0; k < rule.x.size(); ++k) {
        const double t = lo + (rule.x[k] + 1) / 2 * (hi - lo);
        piece += rule.w[k] * Tails(law, t).Distance2(c, n);
      }
      piece *= (hi - lo) / 2;
    }
    total += piece;
    at_lo = at_hi;
  }
  // the mapped panels beyond: t = b -/+ L (1 -/+ x) / (1 +/- x)
  const double first = law.breaks.front(), last = law.breaks.back();
  const double L = std::max({last - first, std::fabs(first), std::fabs(last), 1e-300});
  const Rule& rule = RuleOf(16);
  const double from = points.front(), to = points.back();
  const bool left = !(std::isfinite(law.support_lo) && from <= law.support_lo);
  const bool right = !(std::isfinite(law.support_hi) && to >= law.support_hi);
  for (std::size_t k = 0; k < rule.x.size(); ++k) {
    const double x = rule.x[k];
    if (left) {
      const double u = d.Cdf(from - L * (1 - x) / (1 + x), true);
      total += rule.w[k] * 2 * L / ((1 + x) * (1 + x)) * u * u;
    }
    if (right) {
      const double s = d.Cdf(to + L * (1 + x) / (1 - x), false);
      total += rule.w[k] * 2 * L / ((1 - x) * (1 - x)) * s * s;
    }
  }
  return n * total;
}

Law MakeLaw(int family, Rcpp::NumericVector params, Rcpp::NumericVector breaks,
            Rcpp::NumericVector support) {
  const Distribution d{family, params[0], params[1]};
  return Law{d, std::vector<double>(breaks.begin(), breaks.end()), support[0], support[1],
             d.Quantile(0.5)};
}

// Samples drawn per block: a block's draws come from its own stream, so that results do not
// depend on the threads.
std::int64_t DrawsPerBlock(int n) { return std::max<std::int64_t>(1, (1 << 16) / std::max(n, 1)); }

}  // namespace

double OneSampleStatistic(Rcpp::NumericVector x, int family, Rcpp::NumericVector params,
                          Rcpp::NumericVector breaks, Rcpp::NumericVector support) {
  const Law law = MakeLaw(family, params, breaks, support);
  const std::vector<double> sorted = SortedValues(x.begin(), x.end());
  std::vector<double> points;
  return Statistic(sorted, law, points);
}

Rcpp::NumericVector OneSampleSimulation(int n, int family, Rcpp::NumericVector params,
                                        Rcpp::NumericVector breaks, Rcpp::NumericVector support,
                                        double statistic, double B, double stop) {
  const Law law = MakeLaw(family, params, breaks, support);
  const std::uint64_t seed = SamplerFromR().Next();
  // R's distribution functions on the main thread only
  const int threads = law.distribution.OwnCode() ? PassThreads() : 1;
  const std::int64_t per_block = DrawsPerBlock(n);
  const std::int64_t blocks = (static_cast<std::int64_t>(B) + per_block - 1) / per_block;
  const double at_least = statistic * (1 - 1e-12);
  double reached = 0;
  double drawn = 0;
  bool stopped = false;
  // rounds of blocks on the threads, merged in the blocks' order: the walk stops at the draw
  // that is the `stop`-th to reach T1
  const std::int64_t round = std::max<std::int64_t>(threads, 1) * 4;
  for (std::int64_t first = 0; first < blocks && !stopped; first += round) {
    const std::int64_t count = std::min(round, blocks - first);
    std::vector<std::vector<std::int64_t>> hits(count);
    ForEachIndex(count, threads, [&](std::int64_t j, int) {
      const std::int64_t block = first + j;
      SplitSampler sampler = SamplerForIndex(seed, static_cast<std::uint64_t>(block));
      const std::int64_t start = block * per_block;
      const std::int64_t size = std::min(per_block, static_cast<std::int64_t>(B) - start);
      std::vector<double> sample(n), points;
      for (std::int64_t draw = 0; draw < size; ++draw) {
        for (double& v : sample) {
          v = law.distribution.Quantile((static_cast<double>(sampler.Next() >> 11) + 0.5) * 0x1p-53);
        }
        std::sort(sample.begin(), sample.end());
        if (Statistic(sample, law, points) >= at_least) hits[j].push_back(start + draw);
      }
    });
    for (std::int64_t j = 0; j < count && !stopped; ++j) {
      for (std::int64_t hit : hits[j]) {
        if (++reached >= stop) {
          drawn = static_cast<double>(hit + 1);
          stopped = true;
          break;
        }
      }
      if (!stopped) drawn = std::min(B, static_cast<double>((first + j + 1) * per_block));
    }
    PollInterrupt();
  }
  return Rcpp::NumericVector::create(reached, drawn, stopped ? 1 : 0);
}

#include "strict_fp_end.h"
