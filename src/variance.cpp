// The variance of the test statistic for sizes p and q (TestStatVariance): the pair kernel of p
// and q and its sums over the steps of the grid of y and the maximum of x.
#include "strict_fp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "grid.h"
#include "interrupt.h"
#include "sorvane.h"
#include "vector4.h"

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

// Several outer steps are summed side by side, each in its own order, so that their serial
// chains of additions overlap; every chain forms exactly the numbers it forms alone.
constexpr int kLanes = 4;

struct Lanes {
  const std::vector<PhiOfU>& phi_of_u;
  const std::vector<double>& width;
  double w;
};

// The running state of up to kLanes outer steps top, top - 1, ...: v = F at each one's left
// point, phi at the upper end of its current inner step, its sums A and B and its own-step C.
struct Group {
  double v[kLanes], phi_upper[kLanes], a[kLanes], b[kLanes], c[kLanes];
};

Group StartGroup(const Lanes& in, const std::vector<double>& ecdf, int top, int count) {
  Group g;
  for (int k = 0; k < count; ++k) {
    g.v[k] = ecdf[top - k];
    g.phi_upper[k] = Phi(in.phi_of_u[top - k], g.v[k]);
    g.a[k] = 0.0;
    g.b[k] = 0.0;
  }
  return g;
}

// Inner step l for lanes 0 .. active - 1: lane k adds its own term to A and, to B, the term of
// lane k - 1 (for lane 0, `above`, from the step above the group). Returns the last lane's term.
inline double SumLanes(const Lanes& in, Group& g, int active, int l, double above) {
  for (int k = 0; k < active; ++k) {
    const double phi_lower = Phi(in.phi_of_u[l], g.v[k]);
    const double term = StepTrapezoid(phi_lower, g.phi_upper[k], in.w, in.width[l]);
    g.a[k] = term + g.a[k];
    g.b[k] = above + g.b[k];
    g.phi_upper[k] = phi_lower;
    above = term;
  }
  return above;
}

// Inner steps `from` down to 0 with all kCount lanes taking part; the lowest lane's terms
// replace `row` for the next group.
template <int kCount>
void SteadyLanes(const Lanes& in, Group& g, int from, std::vector<double>& row) {
  Group local = g;
  for (int l = from; l >= 0; --l) row[l] = SumLanes(in, local, kCount, l, row[l]);
  g = local;
}

// Phi(f, v) term by term on two lanes, as the scalar code forms it.
inline Vector2 PhiLanes(const PhiOfU& f, Vector2 v) {
  return f.u + f.k4uu - f.u3 * v - f.k10uu * v + f.u2 * v * v + f.k6uu * v * v;
}

// {x[1], y[0]}
inline Vector2 Straddle(Vector2 x, Vector2 y) {
#if defined(__clang__) || __GNUC__ >= 12
  return __builtin_shufflevector(x, y, 1, 2);
#else
  return Vector2{x[1], y[0]};
#endif
}

// All four lanes, as two vectors of two.
template <>
void SteadyLanes<4>(const Lanes& in, Group& g, int from, std::vector<double>& row) {
  // lanes 0, 1 in `lo` and 2, 3 in `hi`
  const Vector2 v_lo = {g.v[0], g.v[1]}, v_hi = {g.v[2], g.v[3]};
  Vector2 upper_lo = {g.phi_upper[0], g.phi_upper[1]}, upper_hi = {g.phi_upper[2], g.phi_upper[3]};
  Vector2 a_lo = {g.a[0], g.a[1]}, a_hi = {g.a[2], g.a[3]};
  Vector2 b_lo = {g.b[0], g.b[1]}, b_hi = {g.b[2], g.b[3]};
  const double w = in.w;
  for (int l = from; l >= 0; --l) {
    const PhiOfU& f = in.phi_of_u[l];
    const double width = in.width[l];
    const Vector2 lower_lo = PhiLanes(f, v_lo), lower_hi = PhiLanes(f, v_hi);
    const Vector2 term_lo = ((lower_lo + upper_lo) * w * 0.5) * width;
    const Vector2 term_hi = ((lower_hi + upper_hi) * w * 0.5) * width;
    a_lo = term_lo + a_lo;
    a_hi = term_hi + a_hi;
    // lane k adds lane k - 1's term; lane 0 the row above the group
    const Vector2 above = {row[l], row[l]};
    b_lo = Straddle(above, term_lo) + b_lo;
    b_hi = Straddle(term_lo, term_hi) + b_hi;
    upper_lo = lower_lo;
    upper_hi = lower_hi;
    row[l] = term_hi[1];
  }
  for (int k = 0; k < 2; ++k) {
    g.phi_upper[k] = upper_lo[k];
    g.phi_upper[k + 2] = upper_hi[k];
    g.a[k] = a_lo[k];
    g.a[k + 2] = a_hi[k];
    g.b[k] = b_lo[k];
    g.b[k + 2] = b_hi[k];
  }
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
  // right sum B and own-step term C); the latter is what outer step i + 1 computes as its left
  // terms. `row` starts as the left terms of a step m (v = F_m) and then holds, below the group
  // of outer steps being summed, the left terms of its lowest step.
  const int last = outer_steps;  // index of the last step, m - 1
  std::vector<double> row(last + 1);
  {
    const double v = ecdf[last + 1];
    InChunks(last + 1, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
      for (std::ptrdiff_t l = begin; l < end; ++l) {
        row[l] = StepTrapezoid(Phi(phi_of_u[l], v), Phi(phi_of_u[l + 1], v), kernel.w, width[l]);
      }
      return true;
    });
  }

  const Lanes lanes_in{phi_of_u, width, kernel.w};
  InterruptPoll poll(kInterruptInterval);
  double total = 0.0;
  for (int top = last; top >= 1; top -= kLanes) {
    const int count = std::min(kLanes, top);
    Group group = StartGroup(lanes_in, ecdf, top, count);
    group.c[0] = row[top];
    // Inner steps l from top - 1 down to 0: lane k (outer step top - k) takes part from
    // l = top - k - 1 on; until then its own-step term C is the term of lane k - 1 at l = top - k.
    for (int l = top - 1; l > top - count; --l) {
      const int active = top - l;
      const double below = SumLanes(lanes_in, group, active, l, row[l]);
      group.c[active] = below;
    }
    switch (count) {
      case 4: SteadyLanes<4>(lanes_in, group, top - count, row); break;
      case 3: SteadyLanes<3>(lanes_in, group, top - count, row); break;
      case 2: SteadyLanes<2>(lanes_in, group, top - count, row); break;
      default: SteadyLanes<1>(lanes_in, group, top - count, row); break;
    }
    for (int k = 0; k < count; ++k) {
      total = ((group.c[k] + group.b[k]) + group.a[k]) * 0.5 * width[top - k] + total;
    }
    poll.Add(static_cast<double>(count) * top);
  }
  return total;
}

#include "strict_fp_end.h"
