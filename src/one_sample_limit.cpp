// The upper tail of the limiting law of the one-sample statistic, Q = sum_j lambda_j chi^2_1 +
// rest, by inversion of its characteristic function along the vertical line through the
// saddlepoint, in logs: relative accuracy from p near 1 far into the tail.
#include "strict_fp.h"

#include <Rcpp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "one_sample.h"

namespace {

// Gauss-Kronrod 7-15 nodes and weights on [-1, 1] (the positive half; node 0 last).
const double kKronrodNodes[8] = {0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
                                 0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
                                 0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
                                 0.207784955007898467600689403773245, 0.0};
const double kKronrodWeights[8] = {0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
                                   0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
                                   0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
                                   0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
const double kGaussWeights[4] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                 0.381830050505118944950369775488975, 0.417959183673469387755102040816327};

// The inversion integrand at y >= 0 on the line c + iy, divided by the scale M(c) e^(-cq):
// Re[M(c + iy) e^(-(c + iy) q) / (c + iy)] / (M(c) e^(-cq)).
struct Integrand {
  const std::vector<double>& ratio;  // 2 lambda_j / (1 - 2 lambda_j c)
  double c;
  double q;
  double operator()(double y) const {
    double log_modulus = 0;
    double theta = -y * q;
    for (double r : ratio) {
      const double ry = r * y;
      log_modulus -= 0.25 * std::log1p(ry * ry);
      theta += 0.5 * std::atan(ry);
    }
    return std::exp(log_modulus) * (c * std::cos(theta) + y * std::sin(theta)) / (c * c + y * y);
  }
};

// The integral over [a, b] by Gauss-Kronrod 7-15, and the difference of the two rules.
void KronrodPanel(const Integrand& f, double a, double b, double* value, double* error) {
  const double mid = 0.5 * (a + b);
  const double half = 0.5 * (b - a);
  const double centre = f(mid);
  double kronrod = centre * kKronrodWeights[7];
  double gauss = centre * kGaussWeights[3];
  for (int i = 0; i < 7; ++i) {
    const double sum = f(mid - half * kKronrodNodes[i]) + f(mid + half * kKronrodNodes[i]);
    kronrod += kKronrodWeights[i] * sum;
    if (i % 2 == 1) gauss += kGaussWeights[i / 2] * sum;
  }
  *value = kronrod * half;
  *error = std::fabs((kronrod - gauss) * half);
}

// The integral over [a, b], bisecting the panel of largest error until the errors sum to at
// most `tolerance` (absolute) or 2000 panels.
double Adaptive(const Integrand& f, double a, double b, double tolerance) {
  struct Panel {
    double a, b, value, error;
  };
  std::vector<Panel> panels(1, Panel{a, b, 0, 0});
  KronrodPanel(f, a, b, &panels[0].value, &panels[0].error);
  auto by_error = [](const Panel& x, const Panel& y) { return x.error < y.error; };
  double error = panels[0].error;
  while (error > tolerance && panels.size() < 2000) {
    std::pop_heap(panels.begin(), panels.end(), by_error);
    const Panel worst = panels.back();
    panels.pop_back();
    const double mid = 0.5 * (worst.a + worst.b);
    for (const auto& ends : {std::make_pair(worst.a, mid), std::make_pair(mid, worst.b)}) {
      Panel p{ends.first, ends.second, 0, 0};
      KronrodPanel(f, p.a, p.b, &p.value, &p.error);
      panels.push_back(p);
      std::push_heap(panels.begin(), panels.end(), by_error);
    }
    error = 0;
    for (const Panel& p : panels) error += p.error;
  }
  double value = 0;
  for (const Panel& p : panels) value += p.value;
  return value;
}

// The root of K'(z) = sum lambda_j / (1 - 2 lambda_j z) = q, which increases in z below
// 1 / (2 lambda_1), by bisection and Newton.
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

}  // namespace

double LimitLogUpperTail(double q, Rcpp::NumericVector values, double rest) {
  q -= rest;
  if (!(q > 0) || values.size() == 0) return 0;
  std::vector<double> lambda(values.begin(), values.end());
  std::sort(lambda.begin(), lambda.end(), [](double a, double b) { return a > b; });
  const double top = lambda[0];
  double mean = 0;
  for (double l : lambda) mean += l;
  // the saddlepoint, kept away from the pole of 1 / z at 0
  double c = Saddlepoint(lambda, q);
  if (std::fabs(c) < 0.05 / top) c = q > mean ? 0.05 / top : -0.05 / top;
  std::vector<double> ratio(lambda.size());
  double log_scale = -c * q;
  double spread = 0;
  for (std::size_t j = 0; j < lambda.size(); ++j) {
    const double a = 1 - 2 * lambda[j] * c;
    log_scale -= 0.5 * std::log(a);
    ratio[j] = 2 * lambda[j] / a;
    spread += 0.5 * ratio[j] * ratio[j];
  }
  spread = std::sqrt(spread);
  const Integrand f{ratio, c, q};
  // panels doubling in length from the spread's scale until one adds nothing
  // (the first panel's crude estimate sets the absolute tolerance of the others: 1e-13 of it)
  double first, first_error;
  KronrodPanel(f, 0, 1 / spread, &first, &first_error);
  const double tolerance = 1e-13 * std::fabs(first);
  double total = Adaptive(f, 0, 1 / spread, tolerance);
  for (double a = 1 / spread; a < 1e300; a *= 2) {
    const double piece = Adaptive(f, a, 2 * a, tolerance);
    total += piece;
    if (std::fabs(piece) < 1e-15 * std::fabs(total) && a > 16 / spread) break;
  }
  const double value = total / M_PI;
  // right of 0 the integral is P(Q > q); left of it, P(Q > q) - 1
  if (c > 0) return log_scale + std::log(value);
  return std::log1p(std::exp(log_scale) * value);
}

#include "strict_fp_end.h"
