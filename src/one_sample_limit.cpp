// The upper tail of the limiting law of the one-sample statistic, Q = sum_j lambda_j chi^2_1 +
// rest, and its density, by inversion of its moment generating function along a parabola
// through the saddlepoint, in logs: relative accuracy from p near 1 far into the tail.
#include "strict_fp.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "one_sample.h"

namespace {

// The root of K'(z) = sum lambda_j / (1 - 2 lambda_j z) = q, which increases in z below
// 1 / (2 lambda_1), by bisection.
double Saddlepoint(const std::vector<double>& lambda, double q) {
  const double top = lambda[0];
  double lo = -1 / top;
  double hi = 0.5 / top;
  auto slope = [&](double z) {
    double s = 0;
    for (double l : lambda) s += l / (1 - 2 * l * z);
    return s - q;
  };
  while (slope(lo) > 0) lo *= 2;
  for (int i = 0; i < 200 && hi - lo > 1e-15 * (std::fabs(lo) + std::fabs(hi)); ++i) {
    const double mid = 0.5 * (lo + hi);
    if (slope(mid) > 0) hi = mid; else lo = mid;
  }
  return 0.5 * (lo + hi);
}

// The integrands of the tail and of the density at y >= 0 on the parabola z = c + d(y),
// d = a y^2 + i y, divided by the scale M(c) e^(-cq): Im[M(z) e^(-zq) z' / z] and
// Im[M(z) e^(-zq) z'] over it, with M(z) / M(c) = prod (1 - r_j d)^(-1/2), r_j = 2 lambda_j /
// (1 - 2 lambda_j c).
struct Integrands {
  const std::vector<double>& ratio;
  double a, c, q;
  void operator()(double y, double* tail, double* density) const {
    const double dr = a * y * y;  // the real part of d
    double log_modulus = -dr * q;
    double theta = -y * q;
    for (double r : ratio) {
      const double re = 1 - r * dr;
      const double im = -r * y;
      log_modulus -= 0.25 * std::log(re * re + im * im);
      theta -= 0.5 * std::atan2(im, re);
    }
    const double modulus = std::exp(log_modulus);
    // g = modulus e^(i theta) times z' = 2 a y + i
    const double g_re = modulus * std::cos(theta), g_im = modulus * std::sin(theta);
    const double h_re = g_re * 2 * a * y - g_im, h_im = g_im * 2 * a * y + g_re;
    *density = h_im;
    // divided by z = (c + dr) + i y
    const double z_re = c + dr, z2 = z_re * z_re + y * y;
    *tail = (h_im * z_re - h_re * y) / z2;
  }
};

}  // namespace

// log P(Q > q) and log f(q). The integrals are taken by the trapezoidal rule, which converges
// geometrically on this analytic integrand: the parabola z = c + y^2 / (2w) + iy keeps every
// singularity (the poles of M at 1 / (2 lambda_j) and, left of 0, that of 1 / z at 0) at
// imaginary distance at least w from the real y axis, and e^(-zq) makes the integrand fall off
// like e^(-q y^2 / (2w)). The step is halved until two rules agree to 1e-9, where the finer
// one's error is about the square of that.
Rcpp::NumericVector LimitLogTails(double q, Rcpp::NumericVector values, double rest) {
  q -= rest;
  if (!(q > 0) || values.size() == 0) {
    return Rcpp::NumericVector::create(0, R_NegInf);
  }
  std::vector<double> lambda(values.begin(), values.end());
  std::sort(lambda.begin(), lambda.end(), [](double a, double b) { return a > b; });
  const double top = lambda[0];
  double mean = 0;
  for (double l : lambda) mean += l;
  // the saddlepoint, kept a quarter of 1 / lambda_1 away from the pole of 1 / z at 0
  double c = Saddlepoint(lambda, q);
  if (std::fabs(c) < 0.25 / top) c = q > mean ? 0.25 / top : -0.25 / top;
  std::vector<double> ratio(lambda.size());
  double log_scale = -c * q;
  for (std::size_t j = 0; j < lambda.size(); ++j) {
    const double a = 1 - 2 * lambda[j] * c;
    log_scale -= 0.5 * std::log(a);
    ratio[j] = 2 * lambda[j] / a;
  }
  // the distance of the nearest singularity from c on the real line, and the strip's width
  // that the parabola keeps
  double w = 1 / ratio[0];
  if (c < 0) w = std::min(w, -c);
  const double a = 0.5 / w;
  if (c > 0) w = std::min(w, (std::sqrt(1 + 2 * c / w) - 1) * w);
  const Integrands f{ratio, a, c, q};
  // the terms from y = 0 on a step h until they fall below 1e-18 of the first
  double first_tail, first_density;
  f(0, &first_tail, &first_density);
  const double small = 1e-18 * std::max(std::fabs(first_tail), std::fabs(first_density));
  auto sum_from = [&](double start, double h, double* tail, double* density) {
    *tail = *density = 0;
    int quiet = 0;
    for (int k = 0; quiet < 4 && k < 100000; ++k) {
      const double y = start + k * h;
      double t, d;
      f(y, &t, &d);
      *tail += t;
      *density += d;
      quiet = std::max(std::fabs(t), std::fabs(d)) < small ? quiet + 1 : 0;
    }
  };
  double h = w;
  double tail, density;
  sum_from(h, h, &tail, &density);
  tail = h * (0.5 * first_tail + tail);
  density = h * (0.5 * first_density + density);
  for (int halving = 0; halving < 30; ++halving) {
    double odd_tail, odd_density;
    sum_from(0.5 * h, h, &odd_tail, &odd_density);
    const double next_tail = 0.5 * tail + 0.5 * h * odd_tail;
    const double next_density = 0.5 * density + 0.5 * h * odd_density;
    const bool agree = std::fabs(next_tail - tail) <= 1e-9 * std::fabs(next_tail) &&
                       std::fabs(next_density - density) <= 1e-9 * std::fabs(next_density);
    tail = next_tail;
    density = next_density;
    h *= 0.5;
    if (agree) break;
  }
  tail /= M_PI;
  density /= M_PI;
  const double log_density = log_scale + std::log(density);
  // right of 0 the tail's integral is P(Q > q); left of it, P(Q > q) - 1
  const double log_tail = c > 0 ? log_scale + std::log(tail) : std::log1p(std::exp(log_scale) * tail);
  return Rcpp::NumericVector::create(log_tail, log_density);
}

#include "strict_fp_end.h"
