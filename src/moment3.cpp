// The third central moment of the test statistic for sizes p and q (TestStatMoment3): the triple
// kernel of p and q and its three-level sum over the steps of the grid of y and the maximum of
// x, in a vectorised form where the processor has one.
#include "strict_fp.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "grid.h"
#include "interrupt.h"
#include "sorvane.h"
#include "vector4.h"

namespace {

// The helpers of the three-level sum are inlined into it, so that they are compiled for its
// instruction set (see ThreeLevelSumAvx2 below) and their results stay in registers: a result
// stored by code of one vector width and loaded by code of another stalls the processor.
#if defined(__GNUC__)
#define SORVANE_INLINE inline __attribute__((always_inline))
#else
#define SORVANE_INLINE inline
#endif

// One term of the triple kernel psi(u, v, w): the powers of u, v and w, and the integers of its
// coefficient lambda * (c1 * prod * sum + c2 * (p^2 + q^2) + c3 * prod) + c4.
struct KernelTerm {
  int u_pow, v_pow, w_pow, c1, c2, c3, c4;
};

constexpr std::array<KernelTerm, 18> kKernelTerms = {{
    {1, 0, 0, 0, 0, 0, 1},         {1, 1, 0, 0, 10, -14, -12},     {1, 0, 1, 0, 1, -1, -3},
    {1, 2, 0, 2, -19, 25, 18},     {1, 1, 1, 1, -27, 37, 30},      {1, 0, 2, 0, -1, 1, 2},
    {1, 2, 1, -5, 45, -59, -42},   {1, 1, 2, -1, 17, -23, -18},    {1, 2, 2, 3, -26, 34, 24},
    {2, 0, 0, 0, 14, -20, -16},    {2, 1, 0, 10, -95, 125, 90},    {2, 0, 1, 2, -38, 52, 40},
    {2, 2, 0, -12, 104, -136, -96}, {2, 1, 1, -25, 225, -295, -210}, {2, 0, 2, -2, 24, -32, -24},
    {2, 2, 1, 27, -234, 306, 216}, {2, 1, 2, 15, -130, 170, 120},  {2, 2, 2, -15, 130, -170, -120},
}};

// psi(u, v, w) = u * A(v, w) + u^2 * B(v, w). coef[a][b][c] is the coefficient of u^(a+1) v^b w^c.
struct TripleKernel {
  double coef[2][3][3];
  double scale;       // G
  double half_scale;  // G * 0.5
};

TripleKernel MakeTripleKernel(double p, double q) {
  const double sum = p + q;
  const double prod = p * q;
  const double fifths = std::pow(p, 5.0) + std::pow(q, 5.0);
  const double lambda = prod * (sum * sum) / fifths;
  const double scale = 6.0 * fifths / (std::pow(sum, 3.0) * (prod * prod));
  const double prod_sum = prod * sum;
  const double squares = p * p + q * q;
  TripleKernel k;
  for (const KernelTerm& t : kKernelTerms) {
    k.coef[t.u_pow - 1][t.v_pow][t.w_pow] =
        lambda * (t.c1 * prod_sum + t.c2 * squares + t.c3 * prod) + t.c4;
  }
  k.scale = scale;
  k.half_scale = scale * 0.5;
  return k;
}

// For one w: the polynomials in v whose values are A(v, w) (row 0) and B(v, w) (row 1).
struct KernelAtW {
  double a[3], b[3];
};

SORVANE_INLINE KernelAtW AtW(const TripleKernel& k, double w) {
  KernelAtW r;
  for (int vp = 0; vp < 3; ++vp) {
    r.a[vp] = k.coef[0][vp][0] + w * (k.coef[0][vp][1] + w * k.coef[0][vp][2]);
    r.b[vp] = k.coef[1][vp][0] + w * (k.coef[1][vp][1] + w * k.coef[1][vp][2]);
  }
  return r;
}

// A(v, w) and B(v, w) for one pair (v, w): the step term over step l is then
// tau(v, w; l) = A * s1[l] + B * s2[l].
struct KernelAtVW {
  double a, b;
};

SORVANE_INLINE KernelAtVW AtV(const KernelAtW& k, double v) {
  return {k.a[0] + v * (k.a[1] + v * k.a[2]), k.b[0] + v * (k.b[1] + v * k.b[2])};
}

SORVANE_INLINE double StepTerm(const KernelAtVW& k, double s1, double s2) { return k.a * s1 + k.b * s2; }

// What the three-level sum reads per step: the ECDF values, the widths and the parts s1, s2 of
// the step terms that depend on u alone.
struct Steps {
  const std::vector<double>& f;
  const std::vector<double>& width;
  const std::vector<double>& s1;
  const std::vector<double>& s2;
  double scale;  // G
};

// tau(v, w; l). The arranged form A s1 + B s2 equals the defined
// ((psi(F_l+1, v, w) + psi(F_l, v, w)) G 0.5) width_l up to rounding while the width is finite;
// for an infinite width its two infinite products can cancel to NaN where the defined term is
// an infinity, so kAnyInfinite selects the defined form for such steps.
template <bool kAnyInfinite>
SORVANE_INLINE double Tau(const KernelAtVW& k, const Steps& st, int l) {
  if (kAnyInfinite && !std::isfinite(st.width[l])) {
    const double lo = st.f[l], hi = st.f[l + 1];
    const double psi_hi = k.a * hi + k.b * hi * hi;
    const double psi_lo = k.a * lo + k.b * lo * lo;
    return ((psi_hi + psi_lo) * st.scale * 0.5) * st.width[l];
  }
  return StepTerm(k, st.s1[l], st.s2[l]);
}

// The kernels of one middle step j: v at its two ends, w at the outer step's two ends.
struct MiddleKernels {
  KernelAtVW ll, lh, hl, hh;
};

SORVANE_INLINE MiddleKernels AtMiddle(const KernelAtW& at_w_lo, const KernelAtW& at_w_hi, const std::vector<double>& f, int j) {
  return {AtV(at_w_lo, f[j]), AtV(at_w_lo, f[j + 1]), AtV(at_w_hi, f[j]), AtV(at_w_hi, f[j + 1])};
}

// Four lanes of doubles, in the order I_LL, I_LH, I_HL, I_HH of a middle step's inner sums: a
// pair of two-lane vectors everywhere (SSE2, NEON), or one four-lane vector in code compiled
// for AVX2. Every lane sees the same operations in the same order either way.
struct Vector2Pair {
  Vector2 lo, hi;
};

SORVANE_INLINE Vector2Pair operator*(Vector2Pair a, double s) { return {a.lo * s, a.hi * s}; }
SORVANE_INLINE Vector2Pair operator+(Vector2Pair a, Vector2Pair b) { return {a.lo + b.lo, a.hi + b.hi}; }

// Sets the four lanes (by reference: a four-lane vector is never passed by value outside code
// compiled for AVX2).
SORVANE_INLINE void SetLanes(Vector2Pair& v, double ll, double lh, double hl, double hh) {
  v.lo = Vector2{ll, lh};
  v.hi = Vector2{hl, hh};
}

SORVANE_INLINE void SetLanes(Vector4& v, double ll, double lh, double hl, double hh) {
  v = Vector4{ll, lh, hl, hh};
}

SORVANE_INLINE double Lane(const Vector2Pair& v, int i) { return i < 2 ? v.lo[i] : v.hi[i - 2]; }
SORVANE_INLINE double Lane(const Vector4& v, int i) { return v[i]; }

// Own step and middle-level trapezoid of middle step j, from its finished inner sums.
template <bool kAnyInfinite>
SORVANE_INLINE void CloseMiddle(const MiddleKernels& k, const Steps& st, int j, double i_ll, double i_lh,
                        double i_hl, double i_hh, double& middle_lo, double& middle_hi) {
  i_lh = Tau<kAnyInfinite>(k.lh, st, j) + i_lh;
  middle_lo = st.width[j] * ((i_lh + i_ll) * 0.5) + middle_lo;
  i_hh = Tau<kAnyInfinite>(k.hh, st, j) + i_hh;
  middle_hi = st.width[j] * ((i_hl + i_hh) * 0.5) + middle_hi;
}

// Middle steps j down to j - kSteps + 1 in one pass over their inner steps (finite widths):
// every inner sum keeps its own order, the pass shares the loads of s1 and s2.
template <typename Lanes, int kSteps>
SORVANE_INLINE void MiddleGroup(const KernelAtW& at_w_lo, const KernelAtW& at_w_hi, const Steps& st, int j,
                                double& middle_lo, double& middle_hi) {
  MiddleKernels k[kSteps];
  Lanes a[kSteps], b[kSteps], sums[kSteps];
  for (int t = 0; t < kSteps; ++t) {
    k[t] = AtMiddle(at_w_lo, at_w_hi, st.f, j - t);
    SetLanes(a[t], k[t].ll.a, k[t].lh.a, k[t].hl.a, k[t].hh.a);
    SetLanes(b[t], k[t].ll.b, k[t].lh.b, k[t].hl.b, k[t].hh.b);
    SetLanes(sums[t], 0.0, 0.0, 0.0, 0.0);
  }
  // the first inner steps lie below the upper middle steps only
  for (int l = j - 1; l > j - kSteps; --l) {
    for (int t = 0; t < j - l; ++t) sums[t] = (a[t] * st.s1[l] + b[t] * st.s2[l]) + sums[t];
  }
  for (int l = j - kSteps; l >= 0; --l) {
    const double s1 = st.s1[l], s2 = st.s2[l];
    // unrolled, so that the lanes stay in registers
#pragma GCC unroll 4
    for (int t = 0; t < kSteps; ++t) sums[t] = (a[t] * s1 + b[t] * s2) + sums[t];
  }
  for (int t = 0; t < kSteps; ++t) {
    CloseMiddle<false>(k[t], st, j - t, Lane(sums[t], 0), Lane(sums[t], 1), Lane(sums[t], 2),
                       Lane(sums[t], 3), middle_lo, middle_hi);
  }
}

template <bool kAnyInfinite>
void MiddleSingle(const MiddleKernels& k, const Steps& st, int j, double& middle_lo, double& middle_hi) {
  double i_ll = 0.0, i_lh = 0.0, i_hl = 0.0, i_hh = 0.0;
  for (int l = j - 1; l >= 0; --l) {
    i_ll = Tau<kAnyInfinite>(k.ll, st, l) + i_ll;
    i_lh = Tau<kAnyInfinite>(k.lh, st, l) + i_lh;
    i_hl = Tau<kAnyInfinite>(k.hl, st, l) + i_hl;
    i_hh = Tau<kAnyInfinite>(k.hh, st, l) + i_hh;
  }
  CloseMiddle<kAnyInfinite>(k, st, j, i_ll, i_lh, i_hl, i_hh, middle_lo, middle_hi);
}

// kSteps middle steps share each pass over the inner steps: as many as the vector registers
// hold with their coefficients and sums.
template <bool kAnyInfinite, typename Lanes = Vector2Pair, int kSteps = 2>
SORVANE_INLINE double ThreeLevelSum(const TripleKernel& kernel, const Steps& st, int outer_steps) {
  const std::vector<double>& f = st.f;
  const std::vector<double>& width = st.width;
  InterruptPoll poll(kInterruptInterval);
  double total = 0.0;
  for (int i = outer_steps; i >= 1; --i) {
    const KernelAtW at_w_lo = AtW(kernel, f[i]);
    const KernelAtW at_w_hi = AtW(kernel, f[i + 1]);
    double middle_lo = 0.0, middle_hi = 0.0;
    // Middle steps j from i - 1 down to 1, kSteps at a time where the widths allow. Names: first
    // letter the end of the outer step where w is taken, second the end of the middle step
    // where v is taken.
    int j = i - 1;
    if (!kAnyInfinite) {
      for (; j >= kSteps; j -= kSteps) {
        MiddleGroup<Lanes, kSteps>(at_w_lo, at_w_hi, st, j, middle_lo, middle_hi);
        poll.Add(static_cast<double>(kSteps) * j);
      }
    }
    for (; j >= 1; --j) {
      MiddleSingle<kAnyInfinite>(AtMiddle(at_w_lo, at_w_hi, f, j), st, j, middle_lo, middle_hi);
      poll.Add(j);
    }
    // Closing pass: w at the right end of the outer step, v at either end.
    const KernelAtVW close_lo = AtV(at_w_hi, f[i]), close_hi = AtV(at_w_hi, f[i + 1]);
    double c_lo = 0.0, c_hi = 0.0;
    for (int l = i - 1; l >= 0; --l) {
      c_lo = Tau<kAnyInfinite>(close_lo, st, l) + c_lo;
      c_hi = Tau<kAnyInfinite>(close_hi, st, l) + c_hi;
    }
    c_hi = Tau<kAnyInfinite>(close_hi, st, i) + c_hi;
    const double d = width[i];
    total = ((((c_hi + c_lo) * 0.5 * d) + middle_hi) + middle_lo) * 0.5 * d + total;
    poll.Add(i);
  }
  return total;
}

// The finite-width sum with four-lane vectors, where the processor has AVX2 (GCC on x86-64,
// which selects the version at run time): the same operations, twice as many per instruction.
// AVX2 brings no fused multiply-add of its own, and contraction is off throughout.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target("avx2"))) double ThreeLevelSumAvx2(const TripleKernel& kernel, const Steps& st,
                                                         int outer_steps) {
  return ThreeLevelSum<false, Vector4, 4>(kernel, st, outer_steps);
}

#define SORVANE_HAS_AVX2_VERSION 1
#endif

double FiniteThreeLevelSum(const TripleKernel& kernel, const Steps& st, int outer_steps) {
#ifdef SORVANE_HAS_AVX2_VERSION
  if (__builtin_cpu_supports("avx2")) return ThreeLevelSumAvx2(kernel, st, outer_steps);
#endif
  return ThreeLevelSum<false>(kernel, st, outer_steps);
}

}  // namespace

double TestStatMoment3(double p, double q, Rcpp::NumericVector x, Rcpp::NumericVector y) {
  const double m = static_cast<double>(y.size());
  const std::vector<double> grid = BuildEvaluationGrid(y, SampleMaximum(x));
  const int outer_steps = static_cast<int>(m - 1.0);
  if (outer_steps <= 0) return 0.0;

  const TripleKernel kernel = MakeTripleKernel(p, q);
  const std::vector<double> f = EcdfAtGridPoints(x, grid);
  const std::vector<double> width = StepWidths(grid);
  // Per step l, the parts of tau(v, w; l) = ((psi(F_l+1, v, w) + psi(F_l, v, w)) * G * 0.5) * width_l
  // that depend on u alone: the sums of u and of u^2 at both ends, scaled.
  std::vector<double> s1(width.size()), s2(width.size());
  InChunks(static_cast<std::ptrdiff_t>(width.size()), [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t l = begin; l < end; ++l) {
      s1[l] = ((f[l + 1] + f[l]) * kernel.half_scale) * width[l];
      s2[l] = ((f[l + 1] * f[l + 1] + f[l] * f[l]) * kernel.half_scale) * width[l];
    }
    return true;
  });
  const Steps steps{f, width, s1, s2, kernel.scale};
  const bool any_infinite =
      !std::all_of(width.begin(), width.end(), [](double d) { return std::isfinite(d); });
  return any_infinite ? ThreeLevelSum<true>(kernel, steps, outer_steps)
                      : FiniteThreeLevelSum(kernel, steps, outer_steps);
}

#include "strict_fp_end.h"
