// The upper tail of T over splits (or T_k over assignments) from its first four moments, by the
// law of a chi^2_v + S + G: one scaled chi-squared term with v degrees of freedom, a shift S and
// an independent gamma G with shape k and scale theta, the four parameters a, S, k and theta
// matched to the four cumulants.
//
// Over splits T is close to a weighted sum of chi^2_1 terms whose largest weight carries most of
// the variance (about 92 % for uniform data); T_k of k samples is close to k - 1 such sums, so
// that its largest weight comes k - 1 times. A gamma fitted to three moments spreads that term's
// shape over the whole sum and so puts too much mass near the 10 % point, which makes the
// three-moment p-value conservative there; the fourth cumulant identifies the weight a of the
// dominant term, and the gamma takes the rest.
#include "strict_fp.h"

#include <Rcpp.h>

#include <cmath>

#include "sorvane.h"

namespace {

struct ChisqGammaLaw {
  double degrees;  // v
  double weight;   // a
  double shape;    // k
  double scale;    // theta
  double shift;    // S
};

struct Cumulants {
  double second;
  double third;
  double fourth;
};

// The cumulants left to the gamma when the chi-squared term with v degrees of freedom has
// weight a (its cumulants are v 2^(j - 1) (j - 1)! a^j), and the condition that they are a
// gamma's: 3 r3^2 = 2 r2 r4.
double GammaCondition(const Cumulants& k, double v, double a) {
  const double a2 = a * a;
  const double r2 = k.second - 2 * v * a2;
  const double r3 = k.third - 8 * v * (a2 * a);
  const double r4 = k.fourth - 48 * v * (a2 * a2);
  return 3 * (r3 * r3) - 2 * (r2 * r4);
}

// The law, or one of weight 0 when no chi-squared term fits: the cumulants must leave the gamma
// positive second and third cumulants, and its terms must be no larger than the chi-squared
// term's (a gamma of scale theta is the limit of chi^2_1 terms of weight theta / 2 and less).
ChisqGammaLaw FitChisqGamma(double mean, const Cumulants& k, double v) {
  const ChisqGammaLaw none{v, 0.0, 0.0, 0.0, 0.0};
  if (!(k.second > 0 && k.third > 0 && k.fourth > 0 && v >= 1)) return none;
  // the largest weight that leaves the gamma positive cumulants
  const double top = std::fmin(
      std::fmin(std::sqrt(k.second / (2 * v)), std::cbrt(k.third / (8 * v))),
      std::sqrt(std::sqrt(k.fourth / (48 * v))));
  // the largest root of the condition below `top`: scanned downwards, then bisected
  constexpr int kSteps = 256;
  double upper = top;
  double upper_value = GammaCondition(k, v, upper);
  double lower = 0.0;
  bool found = false;
  for (int i = kSteps - 1; i >= 0; --i) {
    lower = top * i / kSteps;
    const double lower_value = GammaCondition(k, v, lower);
    if ((lower_value < 0) != (upper_value < 0)) {
      found = true;
      break;
    }
    upper = lower;
    upper_value = lower_value;
  }
  if (!found) return none;
  for (int i = 0; i < 200 && lower < upper; ++i) {
    const double middle = lower + (upper - lower) / 2;
    if (middle <= lower || middle >= upper) break;
    if ((GammaCondition(k, v, middle) < 0) == (upper_value < 0)) {
      upper = middle;
    } else {
      lower = middle;
    }
  }
  const double a = lower + (upper - lower) / 2;
  const double r2 = k.second - 2 * v * (a * a);
  const double r3 = k.third - 8 * v * (a * a * a);
  if (!(a > 0 && r2 > 0 && r3 > 0)) return none;
  const double scale = r3 / (2 * r2);
  if (scale > 2 * a) return none;
  const double shape = r2 / (scale * scale);
  return {v, a, shape, scale, mean - v * a - shape * scale};
}

// The tail of a chi^2_v + G by a series of gamma tails. a chi^2_v is a gamma of shape
// alpha = v / 2 and scale 2a; as theta <= 2a it is a mixture of gammas of shape alpha + J and
// scale theta, J negative binomial with size alpha and probability rho = theta / (2a) (the
// Laplace transforms agree term by term), so that
//   P(a chi^2_v + G > e) = sum_j w_j Q_j,  w_j = P(J = j),  Q_j = Q(beta + j, x),
// beta = alpha + k, x = e / theta and Q the upper regularised incomplete gamma. Every term is
// positive, so the sum keeps full relative accuracy, and one call of pgamma starts it: with
// d_j = x^(beta + j) e^-x / Gamma(beta + j + 1) and f_j = c (alpha + j) / (j + 1), c = 1 - rho,
//   Q_(j+1) = Q_j + d_j,  d_(j+1) = d_j x / (beta + j + 1),  w_(j+1) = f_j w_j,
// so the terms u_j = w_j Q_j and v_j = w_j d_j follow u_(j+1) = f_j (u_j + v_j) and
// v_(j+1) = f_j v_j x / (beta + j + 1), and stay of the terms' size however far Q and w move.
// u_(j+1) / u_j = f_j (1 + d_j / Q_j), and d_j / Q_j falls with j: the terms rise to one peak
// and fall. The sum starts a dozen standard deviations below the peak and stops where a
// geometric bound shows the rest to be negligible; the same bound below the start checks that
// the terms left out there are too, and else the sum starts lower.
struct TailSeries {
  double log_scale;  // the tail is sum * exp(log_scale)
  double sum;
};

// Relative size of the terms left out at either end of the sum.
constexpr double kNegligible = 1e-17;
// The terms are rescaled beyond this size (only a start far below the peak comes near it).
constexpr double kRescale = 1e200;
// No law that the test fits needs more terms than this (beyond it the result is NA).
constexpr double kMostTerms = 1e8;

// The sum from term `start` on, with the bound of the terms below it in its units (infinite
// where the bound does not hold).
struct SeriesPart {
  TailSeries series;
  double below;
};

SeriesPart SeriesFrom(double start, double alpha, double beta, double rho, double x) {
  const double c = 1 - rho;
  const double log_q = R::pgamma(x, beta + start, 1.0, 0, 1);
  double log_scale = R::dnbinom(start, alpha, rho, 1) + log_q;
  double u = 1.0;
  double v = std::exp(R::dgamma(x, beta + start + 1, 1.0, 1) - log_q);
  // Below the start t_(i-1) / t_i <= (i / (alpha + i - 1)) g, g = 1 / (c (1 + d_s / Q_s)) for
  // alpha < 1, where the product of the first factors over the terms below s is at most
  // (s + 1)^(1 - alpha) / alpha; for alpha >= 1 the first factor is at most its value at s.
  double below = 0.0;
  if (start > 0) {
    const double first = alpha < 1 ? 1.0 : start / (alpha + start - 1);
    const double g = first / (c * (1 + v));
    const double product = alpha < 1 ? std::pow(start + 1, 1 - alpha) / alpha : 1.0;
    below = g < 1 ? product * (g / (1 - g)) : R_PosInf;
  }
  double sum = 0.0;
  for (double j = start;; j += 1) {
    sum += u;
    // beyond j, u_(i+1) / u_i <= c max(1, (alpha + j) / (j + 1)) (1 + d_j / Q_j)
    const double most = alpha >= 1 ? (alpha + j) / (j + 1) : 1.0;
    const double ratio = c * most * (1 + v / u);
    if (ratio < 1 && u * ratio <= kNegligible * sum * (1 - ratio)) break;
    if (j - start > kMostTerms || !(u > 0)) return {{log_scale, NAN}, below};
    const double f = c * ((alpha + j) / (j + 1));
    u = f * (u + v);
    v = f * (v * (x / (beta + j + 1)));
    if (u > kRescale) {
      u /= kRescale;
      v /= kRescale;
      sum /= kRescale;
      below /= kRescale;
      log_scale += std::log(kRescale);
    }
  }
  return {{log_scale, sum}, below};
}

TailSeries ChisqGammaSeries(const ChisqGammaLaw& law, double excess) {
  const double alpha = law.degrees / 2;
  const double rho = std::fmin(1.0, law.scale / (2 * law.weight));
  const double c = 1 - rho;
  const double beta = alpha + law.shape;
  const double x = excess / law.scale;
  // The peak: where f_j max(1, x / (beta + j)) reaches 1, the last factor approximating
  // 1 + d_j / Q_j; in the body of the law, the negative binomial's mode.
  const double mode = alpha > 1 ? (alpha - 1) * c / rho : 0.0;
  const double b = c * x - beta;
  const double deep = (b + std::sqrt(b * b + 4 * c * alpha * x)) / 2;
  const double peak = std::fmax(mode, deep);
  const double spread = 12 * std::sqrt((peak + 1) / rho);
  double start = std::floor(std::fmax(0.0, peak - spread));
  for (int attempt = 0;; ++attempt) {
    const SeriesPart part = SeriesFrom(start, alpha, beta, rho, x);
    if (start == 0 || std::isnan(part.series.sum) ||
        part.below <= kNegligible * part.series.sum) {
      return part.series;
    }
    start = attempt < 3 ? std::floor(std::fmax(0.0, start - spread)) : 0.0;
  }
}

}  // namespace

double ChisqGammaUpperTail(double t, double mean, double variance, double third, double fourth,
                           double degrees) {
  const Cumulants k{variance, third, fourth - 3 * (variance * variance)};
  const ChisqGammaLaw law = FitChisqGamma(mean, k, degrees);
  if (!(law.weight > 0)) return NA_REAL;
  const double excess = t - law.shift;
  if (!(excess > 0)) return 1.0;
  const TailSeries series = ChisqGammaSeries(law, excess);
  if (std::isnan(series.sum)) return NA_REAL;
  // the scale alone may underflow where the tail does not
  const double p = series.log_scale > -700 ? series.sum * std::exp(series.log_scale)
                                           : std::exp(series.log_scale + std::log(series.sum));
  return std::fmin(1.0, p);
}

double ChisqGammaLogUpperTail(double t, double mean, double variance, double third,
                              double fourth, double degrees) {
  const Cumulants k{variance, third, fourth - 3 * (variance * variance)};
  const ChisqGammaLaw law = FitChisqGamma(mean, k, degrees);
  if (!(law.weight > 0)) return NA_REAL;
  const double excess = t - law.shift;
  if (!(excess > 0)) return 0.0;
  const TailSeries series = ChisqGammaSeries(law, excess);
  if (std::isnan(series.sum)) return NA_REAL;
  return std::fmin(0.0, series.log_scale + std::log(series.sum));
}

#include "strict_fp_end.h"
