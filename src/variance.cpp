#include "strict_fp.h"

#include <cmath>
#include <cstdint>

#include "grid.h"
#include "interrupt.h"
#include "sorvane.h"

namespace {

// Coefficients of the pair kernel phi(u, v) and its scale w; functions of p and q alone.
struct PairKernel {
  double k4, k10, k6, w;
};

PairKernel MakePairKernel(int p, int q) {
  // p + q and p * q are exact in 64 bits for every pair of 32-bit integers; 2pq and 4pq may not
  // fit, but doubling a double is exact, so 2.0 * prod is the double nearest to 2pq.
  const double sum = static_cast<double>(static_cast<std::int64_t>(p) + q);
  const double prod = static_cast<double>(static_cast<std::int64_t>(p) * q);
  const double prod2 = 2.0 * prod;
  const double prod4 = 4.0 * prod;
  const double cubes = std::pow(static_cast<double>(p), 3.0) + std::pow(static_cast<double>(q), 3.0);
  const double sum_sq = sum * sum;
  PairKernel k;
  k.k4 = (prod2 * sum_sq) / cubes - 4.0;
  k.k10 = (sum_sq * prod4) / cubes - 10.0;
  k.k6 = (prod2 * sum_sq) / cubes - 6.0;
  k.w = (cubes + cubes) / (prod * sum_sq);
  return k;
}

// The parts of phi(u, v) = u + k4 u u - 3 u v - k10 u u v + 2 u v v + k6 u u v v that do not
// involve v, for one u. Products run left to right, so (k4 * u) * u is formed as such, and each
// part is the very number the full expression forms on the way.
struct PhiOfU {
  double u, k4uu, u3, k10uu, u2, k6uu;
};

PhiOfU MakePhiOfU(const PairKernel& k, double u) {
  return {u, k.k4 * u * u, 3.0 * u, k.k10 * u * u, 2.0 * u, k.k6 * u * u};
}

// phi(u, v), its six terms added first to last.
inline double Phi(const PhiOfU& a, double v) {
  return a.u + a.k4uu - a.u3 * v - a.k10uu * v + a.u2 * v * v + a.k6uu * v * v;
}

// ((phi(F_l, v) + phi(F_l+1, v)) * w * 0.5) * width_l: the trapezoid of step l with the upper
// value held at v.
inline double StepTrapezoid(double phi_lower, double phi_upper, double w, double width) {
  return ((phi_lower + phi_upper) * w * 0.5) * width;
}

}  // namespace

double TestStatVariance(int p, int q, Rcpp::NumericVector x, Rcpp::NumericVector y) {
  const double m = static_cast<double>(y.size());
  const std::vector<double> grid = BuildEvaluationGrid(y, SampleMaximum(x));
  const int outer_steps = static_cast<int>(m - 1.0);
  if (outer_steps <= 0) return 0.0;

  const PairKernel kernel = MakePairKernel(p, q);
  const std::vector<double> ecdf = EcdfAtGridPoints(x, grid);
  const std::vector<double> width = StepWidths(grid);
  std::vector<PhiOfU> phi_of_u(ecdf.size());
  InChunks(static_cast<std::ptrdiff_t>(ecdf.size()), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t k = begin; k < end; ++k) phi_of_u[k] = MakePhiOfU(kernel, ecdf[k]);
    return true;
  });

  // Outer step i needs the step trapezoids for v = F_i (its left sum A) and for v = F_i+1 (its
  // right sum B and own-step term C); the latter is what outer step i + 1 computed as its left
  // terms, so each outer step computes one new row.
  const int last = outer_steps;  // index of the last step, m - 1
  std::vector<double> right_terms(last + 1), left_terms(last + 1);
  {
    const double v = ecdf[last + 1];
    InChunks(last + 1, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      for (std::ptrdiff_t l = begin; l < end; ++l) {
        right_terms[l] = StepTrapezoid(Phi(phi_of_u[l], v), Phi(phi_of_u[l + 1], v), kernel.w, width[l]);
      }
      return true;
    });
  }

  InterruptPoll poll(kInterruptInterval);
  double total = 0.0;
  for (int i = last; i >= 1; --i) {
    const double v_lo = ecdf[i];
    double phi_upper = Phi(phi_of_u[i], v_lo);
    // A and B run over the inner steps from i - 1 down to 0, accumulated in that order.
    double a = 0.0, b = 0.0;
    for (int l = i - 1; l >= 0; --l) {
      const double phi_lower = Phi(phi_of_u[l], v_lo);
      const double term = StepTrapezoid(phi_lower, phi_upper, kernel.w, width[l]);
      left_terms[l] = term;
      a = term + a;
      b = right_terms[l] + b;
      phi_upper = phi_lower;
    }
    const double c = right_terms[i];
    total = ((c + b) + a) * 0.5 * width[i] + total;
    std::swap(left_terms, right_terms);
    poll.Add(i);
  }
  return total;
}

#include "strict_fp_end.h"
