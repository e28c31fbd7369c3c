// Baselines for the benchmark: the three moments transcribed from their definitions, once
// literally (a fresh scan of x at every evaluation of F) and once with each count computed once
// per grid point. Kernels are evaluated term by term as written in both. They are compiled with
// Rcpp::sourceCpp when the benchmark runs and are not part of the package.
#include <Rcpp.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using Rcpp::NumericVector;

namespace {

// An empty x gives -Inf. The scan starts at index 0 rather than 1 so that a NaN in the first
// element is caught too, and the first NaN met is returned as the result.
double Maximum(const NumericVector& x) {
  const R_xlen_t n = x.size();
  if (n == 0) return R_NegInf;
  double cur = x[0];
  for (R_xlen_t k = 0; k < n; ++k) {
    if (R_isnancpp(x[k])) return x[k];
    if (x[k] > cur) cur = x[k];
  }
  return cur;
}

// The m values of y come first, in the order given, with the maximum of x last. That makes m + 1
// points, so g[i + 1] exists for every step i below m. Nothing is sorted here: step widths are
// plain differences of neighbours and depend on the caller's order.
std::vector<double> Grid(const NumericVector& x, const NumericVector& y) {
  std::vector<double> g(y.begin(), y.end());
  g.push_back(Maximum(x));
  return g;
}

int Count(const NumericVector& x, double t) {
  const R_xlen_t n = x.size();
  // Emptiness is tested before NaN, so an empty x counts 0 even at a NaN threshold.
  if (n == 0) return 0;
  if (R_isnancpp(t)) return NA_INTEGER;
  int count = 0;
  for (R_xlen_t i = 0; i < n; ++i) {
    if (R_isnancpp(x[i])) return NA_INTEGER;
    count += (x[i] <= t);
  }
  return count;
}

// F at grid point k comes from a functor: a fresh scan (literal) or a table lookup (cached).
// Templates rather than std::function, so the baselines pay no indirect call per evaluation.
std::vector<double> EcdfTable(const NumericVector& x, const std::vector<double>& g) {
  const std::size_t points = g.size();
  const double r = 1.0 / x.size();
  std::vector<double> table(points);
  for (std::size_t k = 0; k < points; ++k) table[k] = Count(x, g[k]) * r;
  return table;
}

// Trapezoid rule for F - F^2 over the m steps of the grid. With 4 values in x, counts 1 and 2 at
// the ends of a step of width 2 give F = 0.25 and 0.5, so the step adds (0.1875 + 0.25) * 0.5 * 2
// = 0.4375.
template <typename CountAt>
float Expectation(const std::vector<double>& g, int m, float r, CountAt count) {
  if (m <= 0) return 0.0f;
  float acc = 0.0f;
  for (int i = 0; i < m; ++i) {
    // Only the left end is rounded to float; the right end stays double. A grid point can
    // therefore have slightly different values as the end of one step and the start of the next,
    // and making the two alike would change the result's last bits.
    const double fl = static_cast<float>(count(i) * static_cast<double>(r));
    const double fr = count(i + 1) * static_cast<double>(r);
    const double term = (((fl - fl * fl) + (fr - fr * fr)) * 0.5) * (g[i + 1] - g[i]);
    // The addition is done in double and rounded to float once per step, so the precision of the
    // accumulator is part of the result.
    acc = static_cast<float>(term + acc);
  }
  return acc;
}

// Nested trapezoid rule over pairs of steps l <= i. For each outer step i the inner sum over u is
// formed twice, with v at the step's lower end (a) and at its upper end (b plus c). Step 0 serves
// only as an inner step, so m = 1 gives 0.
template <typename Ecdf>
double Variance(int p, int q, const std::vector<double>& g, int m, Ecdf f) {
  const int outer = static_cast<int>(m - 1.0);
  if (outer <= 0) return 0.0;
  // p is widened before the multiplication because an int product would overflow for large
  // samples: 50000 * 50000 is already above 2^31.
  const double sum = p + q, prod = static_cast<double>(p) * q;
  const double prod2 = 2.0 * prod, prod4 = 4.0 * prod;
  const double cubes = std::pow(static_cast<double>(p), 3.0) + std::pow(static_cast<double>(q), 3.0);
  // For p = q = 5, cubes is 250, which gives k4 = 16, k10 = 30, k6 = 14 and w = 0.2. A useful
  // check after a change: k4 - k10 + k6 is zero for any sizes, up to rounding, so phi(1, 1)
  // vanishes.
  const double k4 = (prod2 * (sum * sum)) / cubes - 4.0;
  const double k10 = ((sum * sum) * prod4) / cubes - 10.0;
  const double k6 = (prod2 * (sum * sum)) / cubes - 6.0;
  const double w = (cubes + cubes) / (prod * (sum * sum));
  auto phi = [&](double u, double v) {
    return u + k4 * u * u - 3.0 * u * v - k10 * u * u * v + 2.0 * u * v * v + k6 * u * u * v * v;
  };
  double total = 0.0;
  // Both loops run downwards and add each new term to the accumulator. Floating-point sums depend
  // on this order, and landed_variance keeps the same one.
  for (int i = outer; i >= 1; --i) {
    const double v_lo = f(i), v_hi = f(i + 1);
    double a = 0.0, b = 0.0;
    for (int l = i - 1; l >= 0; --l) {
      const double u_lo = f(l), u_hi = f(l + 1), d = g[l + 1] - g[l];
      a = ((phi(u_lo, v_lo) + phi(u_hi, v_lo)) * w * 0.5) * d + a;
      b = ((phi(u_lo, v_hi) + phi(u_hi, v_hi)) * w * 0.5) * d + b;
    }
    const double big_d = g[i + 1] - g[i];
    // At the upper end v = F(i + 1) the inner range reaches grid point i + 1, one step further
    // than at the lower end. This is that closing step, which the loop over l < i leaves out.
    const double c = ((phi(f(i), f(i + 1)) + phi(f(i + 1), f(i + 1))) * w * 0.5) * big_d;
    total = ((c + b) + a) * 0.5 * big_d + total;
  }
  return total;
}

// u^k for the exponents 0, 1 and 2 of the kernel's terms.
inline double Power(double u, int k) { return k == 0 ? 1.0 : (k == 1 ? u : u * u); }

// Each row holds the exponents of u, v and w, then the multipliers of prod * sum, p^2 + q^2 and
// prod, then a constant. The exponent of u is 1 or 2, and each of the 2 * 3 * 3 combinations
// occurs exactly once; landed_moment3 relies on both to index and fill its coefficient array.
const int kTerms[18][7] = {
    {1, 0, 0, 0, 0, 0, 1},          {1, 1, 0, 0, 10, -14, -12},     {1, 0, 1, 0, 1, -1, -3},
    {1, 2, 0, 2, -19, 25, 18},      {1, 1, 1, 1, -27, 37, 30},      {1, 0, 2, 0, -1, 1, 2},
    {1, 2, 1, -5, 45, -59, -42},    {1, 1, 2, -1, 17, -23, -18},    {1, 2, 2, 3, -26, 34, 24},
    {2, 0, 0, 0, 14, -20, -16},     {2, 1, 0, 10, -95, 125, 90},    {2, 0, 1, 2, -38, 52, 40},
    {2, 2, 0, -12, 104, -136, -96}, {2, 1, 1, -25, 225, -295, -210}, {2, 0, 2, -2, 24, -32, -24},
    {2, 2, 1, 27, -234, 306, 216},  {2, 1, 2, 15, -130, 170, 120},  {2, 2, 2, -15, 130, -170, -120}};

// Threefold nested trapezoid rule over steps l <= j <= i, with u innermost, then v, then w. Each
// level is evaluated at both ends of its step, and at an upper end the level inside it gains one
// closing step.
template <typename Ecdf>
double Moment3(double p, double q, const std::vector<double>& g, int m, Ecdf f) {
  const int outer = static_cast<int>(m - 1.0);
  if (outer <= 0) return 0.0;
  const double sum = p + q, prod = p * q;
  const double fifths = std::pow(p, 5.0) + std::pow(q, 5.0);
  const double lambda = prod * (sum * sum) / fifths;
  const double big_g = 6.0 * fifths / (std::pow(sum, 3.0) * (prod * prod));
  double coef[18];
  for (int t = 0; t < 18; ++t) {
    // For p = q = 2, lambda is 4 * 16 / 64 = 1, and the second row gives 1 * (10 * 8 - 14 * 4) -
    // 12 = 12.
    coef[t] = lambda * (kTerms[t][3] * prod * sum + kTerms[t][4] * (p * p + q * q) + kTerms[t][5] * prod) +
              kTerms[t][6];
  }
  auto psi = [&](double u, double v, double w) {
    double s = 0.0;
    for (int t = 0; t < 18; ++t) {
      s += coef[t] * Power(u, kTerms[t][0]) * Power(v, kTerms[t][1]) * Power(w, kTerms[t][2]);
    }
    return s;
  };
  // One inner trapezoid step in u with v and w held fixed. The overall factor big_g is applied
  // here, so the outer levels only average and multiply by widths.
  auto tau = [&](double v, double w, int l) {
    return ((psi(f(l + 1), v, w) + psi(f(l), v, w)) * big_g * 0.5) * (g[l + 1] - g[l]);
  };
  double total = 0.0;
  for (int i = outer; i >= 1; --i) {
    const double w_lo = f(i), w_hi = f(i + 1), big_d = g[i + 1] - g[i];
    double m_lo = 0.0, m_hi = 0.0;
    for (int j = i - 1; j >= 1; --j) {
      const double v_lo = f(j), v_hi = f(j + 1), e = g[j + 1] - g[j];
      // The first letter is the end of the w step and the second the end of the v step: lh is w
      // low, v high.
      double ll = 0.0, lh = 0.0, hl = 0.0, hh = 0.0;
      for (int l = j - 1; l >= 0; --l) {
        ll = tau(v_lo, w_lo, l) + ll;
        lh = tau(v_hi, w_lo, l) + lh;
        hl = tau(v_lo, w_hi, l) + hl;
        hh = tau(v_hi, w_hi, l) + hh;
      }
      // Only the sums with v at its upper end take inner step j, since u runs up to v.
      lh = tau(v_hi, w_lo, j) + lh;
      m_lo = e * ((lh + ll) * 0.5) + m_lo;
      hh = tau(v_hi, w_hi, j) + hh;
      m_hi = e * ((hl + hh) * 0.5) + m_hi;
    }
    double c_lo = 0.0, c_hi = 0.0;
    // The last slab of v lies inside the outer step itself, from w_lo to w_hi, and exists only for
    // w at its upper end; hence w_hi is the last argument in both sums.
    for (int l = i - 1; l >= 0; --l) {
      c_lo = tau(w_lo, w_hi, l) + c_lo;
      c_hi = tau(w_hi, w_hi, l) + c_hi;
    }
    c_hi = tau(w_hi, w_hi, i) + c_hi;
    // big_d enters twice: first as the width of the v slab in step i, then as the width of the w
    // step.
    total = ((((c_hi + c_lo) * 0.5 * big_d) + m_hi) + m_lo) * 0.5 * big_d + total;
  }
  return total;
}

}  // namespace

// [[Rcpp::export]]
double literal_expectation(NumericVector x, NumericVector y) {
  const float r = static_cast<float>(1.0 / x.size());
  const std::vector<double> g = Grid(x, y);
  // Each step asks for two counts, so x is scanned 2m times, against m + 1 scans in
  // cached_expectation.
  return Expectation(g, y.size(), r, [&](int k) { return Count(x, g[k]); });
}

// [[Rcpp::export]]
double cached_expectation(NumericVector x, NumericVector y) {
  const float r = static_cast<float>(1.0 / x.size());
  const std::vector<double> g = Grid(x, y);
  std::vector<int> counts(g.size());
  for (std::size_t k = 0; k < g.size(); ++k) counts[k] = Count(x, g[k]);
  // The table keeps integer counts rather than ECDF values, so that the mixed float and double
  // arithmetic in Expectation is the same for both variants.
  return Expectation(g, y.size(), r, [&](int k) { return counts[k]; });
}

// [[Rcpp::export]]
double literal_variance(int p, int q, NumericVector x, NumericVector y) {
  const std::vector<double> g = Grid(x, y);
  const double r = 1.0 / x.size();
  return Variance(p, q, g, y.size(), [&](int k) { return Count(x, g[k]) * r; });
}

// [[Rcpp::export]]
double cached_variance(int p, int q, NumericVector x, NumericVector y) {
  const std::vector<double> g = Grid(x, y);
  const std::vector<double> table = EcdfTable(x, g);
  return Variance(p, q, g, y.size(), [&](int k) { return table[k]; });
}

// [[Rcpp::export]]
double literal_moment3(double p, double q, NumericVector x, NumericVector y) {
  const std::vector<double> g = Grid(x, y);
  const double r = 1.0 / x.size();
  // The product is the one EcdfTable stores, so the literal and cached variants differ in work and
  // not in the values they feed to the kernel.
  return Moment3(p, q, g, y.size(), [&](int k) { return Count(x, g[k]) * r; });
}

// [[Rcpp::export]]
double cached_moment3(double p, double q, NumericVector x, NumericVector y) {
  const std::vector<double> g = Grid(x, y);
  const std::vector<double> table = EcdfTable(x, g);
  return Moment3(p, q, g, y.size(), [&](int k) { return table[k]; });
}

// ECDF values from a sorted copy of x (no NaN in the benchmark's samples), for the first kernels.
std::vector<double> SortedEcdf(const NumericVector& x, const std::vector<double>& grid) {
  std::vector<double> sorted(x.begin(), x.end());
  // std::sort needs a strict weak ordering, which NaN values would break.
  std::sort(sorted.begin(), sorted.end());
  const double r = 1.0 / x.size();
  std::vector<double> ecdf(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) {
    // upper_bound finds the first value above the grid point, so ties count as below or equal: for
    // {1, 2, 2, 5} and 2 the position is 3 and the ECDF 0.75.
    ecdf[k] = static_cast<double>(std::upper_bound(sorted.begin(), sorted.end(), grid[k]) - sorted.begin()) * r;
  }
  return ecdf;
}

// The width of each step of the grid.
std::vector<double> Widths(const std::vector<double>& grid) {
  // The grid must have at least one point or the unsigned size would wrap; Grid guarantees this by
  // appending the maximum.
  std::vector<double> width(grid.size() - 1);
  for (std::size_t k = 0; k + 1 < grid.size(); ++k) width[k] = grid[k + 1] - grid[k];
  return width;
}

// The variance's kernel as it landed first, one outer step per pass over the inner steps, kept
// so that the benchmark shows what summing several outer steps side by side gains.
// [[Rcpp::export]]
double landed_variance(int p, int q, NumericVector x, NumericVector y) {
  const std::vector<double> grid = Grid(x, y);
  const int m = y.size();
  const int last = m - 1;
  if (last <= 0) return 0.0;
  const std::vector<double> ecdf = SortedEcdf(x, grid);
  const std::vector<double> width = Widths(grid);
  const std::size_t points = grid.size();
  const double sum = static_cast<double>(static_cast<std::int64_t>(p) + q);
  const double prod = static_cast<double>(static_cast<std::int64_t>(p) * q);
  const double prod2 = 2.0 * prod, prod4 = 4.0 * prod;
  const double cubes = std::pow(static_cast<double>(p), 3.0) + std::pow(static_cast<double>(q), 3.0);
  const double sum_sq = sum * sum;
  const double k4 = (prod2 * sum_sq) / cubes - 4.0, k10 = (sum_sq * prod4) / cubes - 10.0;
  const double k6 = (prod2 * sum_sq) / cubes - 6.0, w = (cubes + cubes) / (prod * sum_sq);
  struct PhiOfU { double u, k4uu, u3, k10uu, u2, k6uu; };
  // The parts of phi that depend on u alone are computed once per grid point. The products are
  // grouped as in Variance, so the split does not alter their rounding.
  std::vector<PhiOfU> phi_of_u(points);
  for (std::size_t k = 0; k < points; ++k) {
    const double u = ecdf[k];
    phi_of_u[k] = {u, k4 * u * u, 3.0 * u, k10 * u * u, 2.0 * u, k6 * u * u};
  }
  auto phi = [](const PhiOfU& a, double v) {
    return a.u + a.k4uu - a.u3 * v - a.k10uu * v + a.u2 * v * v + a.k6uu * v * v;
  };
  auto trapezoid = [w](double lower, double upper, double d) { return ((lower + upper) * w * 0.5) * d; };
  std::vector<double> right_terms(last + 1), left_terms(last + 1);
  const double v_top = ecdf[last + 1];
  // Before the first outer step, right_terms must hold the inner terms for v at the last grid
  // point, including the closing step l = last.
  for (int l = 0; l <= last; ++l) {
    right_terms[l] = trapezoid(phi(phi_of_u[l], v_top), phi(phi_of_u[l + 1], v_top), width[l]);
  }
  double total = 0.0;
  for (int i = last; i >= 1; --i) {
    const double v_lo = ecdf[i];
    double phi_upper = phi(phi_of_u[i], v_lo);
    double a = 0.0, b = 0.0;
    for (int l = i - 1; l >= 0; --l) {
      const double phi_lower = phi(phi_of_u[l], v_lo);
      const double term = trapezoid(phi_lower, phi_upper, width[l]);
      left_terms[l] = term;
      a = term + a;
      b = right_terms[l] + b;
      // Neighbouring steps share a grid point, so the lower value of step l is the upper value of
      // step l - 1 and phi is evaluated once per inner step.
      phi_upper = phi_lower;
    }
    total = ((right_terms[i] + b) + a) * 0.5 * width[i] + total;
    // The lower end of outer step i is the upper end of step i - 1, so the terms just computed are
    // reused. They cover l = 0 to i - 1, exactly what the next pass reads, its closing step
    // included.
    std::swap(left_terms, right_terms);
  }
  return total;
}

// The third moment's kernel as it landed first, one middle step per pass with its four inner
// sums as scalars, kept so that the benchmark shows what the vector lanes gain.
// [[Rcpp::export]]
double landed_moment3(double p, double q, NumericVector x, NumericVector y) {
  const std::vector<double> grid = Grid(x, y);
  const int outer_steps = static_cast<int>(y.size()) - 1;
  if (outer_steps <= 0) return 0.0;
  const std::vector<double> f = SortedEcdf(x, grid);
  const std::vector<double> width = Widths(grid);
  const double sum = p + q, prod = p * q;
  const double fifths = std::pow(p, 5.0) + std::pow(q, 5.0);
  const double lambda = prod * (sum * sum) / fifths;
  // The trapezoid's factor 0.5 is folded in here, which is why s1 and s2 carry no half of their
  // own.
  const double half_scale = 6.0 * fifths / (std::pow(sum, 3.0) * (prod * prod)) * 0.5;
  double coef[2][3][3];
  for (const auto& t : kTerms) {
    coef[t[0] - 1][t[1]][t[2]] = lambda * (t[3] * (prod * sum) + t[4] * (p * p + q * q) + t[5] * prod) + t[6];
  }
  struct AB { double a, b; };
  struct AtW { double a[3], b[3]; };
  // Fixing w reduces the kernel to two quadratics in v, one for u and one for u^2, by Horner's
  // rule; at_v then fixes v and leaves a * u + b * u^2. The regrouping means agreement with
  // Moment3 up to rounding, not bit for bit.
  auto at_w = [&](double w) {
    AtW r;
    for (int vp = 0; vp < 3; ++vp) {
      r.a[vp] = coef[0][vp][0] + w * (coef[0][vp][1] + w * coef[0][vp][2]);
      r.b[vp] = coef[1][vp][0] + w * (coef[1][vp][1] + w * coef[1][vp][2]);
    }
    return r;
  };
  auto at_v = [](const AtW& k, double v) {
    return AB{k.a[0] + v * (k.a[1] + v * k.a[2]), k.b[0] + v * (k.b[1] + v * k.b[2])};
  };
  std::vector<double> s1(width.size()), s2(width.size());
  for (std::size_t l = 0; l < width.size(); ++l) {
    // Sums of u and of u^2 over the ends of step l, scaled and weighted by its width. They do not
    // depend on v or w, so an inner step costs two products and a sum in term. With ends 0.25 and
    // 0.5 and width 2 they are 1.5 and 0.625 times half_scale.
    s1[l] = ((f[l + 1] + f[l]) * half_scale) * width[l];
    s2[l] = ((f[l + 1] * f[l + 1] + f[l] * f[l]) * half_scale) * width[l];
  }
  auto term = [&](const AB& k, int l) { return k.a * s1[l] + k.b * s2[l]; };
  double total = 0.0;
  for (int i = outer_steps; i >= 1; --i) {
    const AtW lo = at_w(f[i]), hi = at_w(f[i + 1]);
    double middle_lo = 0.0, middle_hi = 0.0;
    for (int j = i - 1; j >= 1; --j) {
      const AB ll = at_v(lo, f[j]), lh = at_v(lo, f[j + 1]), hl = at_v(hi, f[j]), hh = at_v(hi, f[j + 1]);
      double i_ll = 0.0, i_lh = 0.0, i_hl = 0.0, i_hh = 0.0;
      for (int l = j - 1; l >= 0; --l) {
        i_ll = term(ll, l) + i_ll;
        i_lh = term(lh, l) + i_lh;
        i_hl = term(hl, l) + i_hl;
        i_hh = term(hh, l) + i_hh;
      }
      i_lh = term(lh, j) + i_lh;
      middle_lo = width[j] * ((i_lh + i_ll) * 0.5) + middle_lo;
      i_hh = term(hh, j) + i_hh;
      middle_hi = width[j] * ((i_hl + i_hh) * 0.5) + middle_hi;
    }
    // Both take w at the upper end of step i, while v is at its lower and upper end; only close_hi
    // gets the closing inner step i below.
    const AB close_lo = at_v(hi, f[i]), close_hi = at_v(hi, f[i + 1]);
    double c_lo = 0.0, c_hi = 0.0;
    for (int l = i - 1; l >= 0; --l) {
      c_lo = term(close_lo, l) + c_lo;
      c_hi = term(close_hi, l) + c_hi;
    }
    c_hi = term(close_hi, i) + c_hi;
    const double d = width[i];
    total = ((((c_hi + c_lo) * 0.5 * d) + middle_hi) + middle_lo) * 0.5 * d + total;
  }
  return total;
}
