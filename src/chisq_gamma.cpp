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
#include <R_ext/Applic.h>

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

struct TailIntegrand {
  const ChisqGammaLaw* law;
  double edge;   // the z at which a z^2 alone reaches t - S
  double power;  // m below
  double log_scale;  // the integrand divided by exp(log_scale), formed in logs where not 0
};

// With chi^2_v = z^2 and z = edge (1 - s^m), the integrand 2 z f_v(z^2) P(G > t - S - a z^2)
// dz/ds at each of the n points s in [0, 1], f_v the density of chi^2_v (2 z f_v(z^2) is
// 2 phi(z) for v = 1, and smooth in z for every whole v). Near z = edge the gamma's tail falls
// like (edge - z)^k, whose slope is infinite for a shape k below 1; in s it falls like
// s^(m k), smooth for m k = 2, and the integrator needs a few dozen points, not hundreds.
void Integrand(double* s, int n, void* data) {
  const TailIntegrand* f = static_cast<const TailIntegrand*>(data);
  const double edge = f->edge;
  const double m = f->power;
  for (int i = 0; i < n; ++i) {
    const double sm = std::pow(s[i], m);
    const double z = edge * (1 - sm);
    // a (edge^2 - z^2), with edge - z = edge s^m formed without cancellation
    const double rest = f->law->weight * ((edge * sm) * (edge + z));
    const double slope = s[i] > 0 ? m * edge * (sm / s[i]) : 0.0;  // m >= 2
    const double density = z > 0 ? 2 * z * R::dchisq(z * z, f->law->degrees, 0)
                                  : (f->law->degrees == 1 ? 2 * R::dnorm(0.0, 0.0, 1.0, 0) : 0.0);
    if (f->log_scale == 0) {
      s[i] = slope * density * R::pgamma(rest, f->law->shape, f->law->scale, 0, 0);
    } else {
      // far in the tail every factor but the slope may underflow on its own
      const double log_density = z > 0 ? std::log(2 * z) + R::dchisq(z * z, f->law->degrees, 1)
                                        : std::log(density);
      s[i] = slope * std::exp(log_density + R::pgamma(rest, f->law->shape, f->law->scale, 0, 1) -
                              f->log_scale);
    }
  }
}

// The tail's integral part over s in [0, 1] (NaN where the integrator fails), divided by
// exp(log_scale).
double TailIntegral(const ChisqGammaLaw& law, double edge, double log_scale) {
  TailIntegrand f{&law, edge, law.shape < 1 ? 2 / law.shape : 2.0, log_scale};
  double lower = 0.0, upper = 1.0, abs_tolerance = 0.0, rel_tolerance = 1e-8;
  double result = 0.0, error = 0.0;
  int evaluations = 0, status = 0, limit = 100, length = 4 * limit, last = 0;
  int iwork[100];
  double work[400];
  Rdqags(Integrand, &f, &lower, &upper, &abs_tolerance, &rel_tolerance, &result, &error,
         &evaluations, &status, &limit, &length, &last, iwork, work);
  // a warning from the integrator is accepted only with a small error estimate
  if (status != 0 && !(error <= 1e-6 * result)) return NAN;
  return result;
}

}  // namespace

double ChisqGammaUpperTail(double t, double mean, double variance, double third, double fourth,
                           double degrees) {
  const Cumulants k{variance, third, fourth - 3 * (variance * variance)};
  const ChisqGammaLaw law = FitChisqGamma(mean, k, degrees);
  if (!(law.weight > 0)) return NA_REAL;
  const double excess = t - law.shift;
  if (!(excess > 0)) return 1.0;
  // a chi^2_v beyond the excess alone exceeds it; below, the gamma must make up the rest
  const double edge = std::sqrt(excess / law.weight);
  const double beyond = R::pchisq(excess / law.weight, law.degrees, 0, 0);
  const double result = TailIntegral(law, edge, 0.0);
  if (std::isnan(result)) return NA_REAL;
  return std::fmin(1.0, beyond + result);
}

double ChisqGammaLogUpperTail(double t, double mean, double variance, double third,
                              double fourth, double degrees) {
  const double p = ChisqGammaUpperTail(t, mean, variance, third, fourth, degrees);
  if (R_IsNA(p) || p > 1e-280) return R_IsNA(p) ? NA_REAL : std::log(p);
  const Cumulants k{variance, third, fourth - 3 * (variance * variance)};
  const ChisqGammaLaw law = FitChisqGamma(mean, k, degrees);
  const double excess = t - law.shift;
  const double edge = std::sqrt(excess / law.weight);
  const double log_beyond = R::pchisq(excess / law.weight, law.degrees, 0, 1);
  // The tail lies between the larger of the two parts' tails at the excess and the sum of their
  // tails at half of it; scaled by the middle of that range, the integral neither overflows
  // nor underflows unless the range spans more than the doubles do.
  const double log_gamma = R::pgamma(excess, law.shape, law.scale, 0, 1);
  const double low = std::fmax(log_beyond, log_gamma);
  const double high = std::fmax(R::pchisq(excess / (2 * law.weight), law.degrees, 0, 1),
                                R::pgamma(excess / 2, law.shape, law.scale, 0, 1)) + M_LN2;
  const double log_scale = (low + high) / 2;
  const double scaled = TailIntegral(law, edge, log_scale);
  if (!(scaled > 0)) return R_IsNA(scaled) || std::isnan(scaled) ? NA_REAL : log_beyond;
  const double log_integral = log_scale + std::log(scaled);
  const double top = std::fmax(log_beyond, log_integral);
  return top + std::log1p(std::exp(std::fmin(log_beyond, log_integral) - top));
}

#include "strict_fp_end.h"
