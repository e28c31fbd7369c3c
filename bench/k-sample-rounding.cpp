// The rounding of the k-sample statistic of one assignment: the package's exact O(1) update per
// gap (AddToSquares(), AssignmentGapTerm(), AssignmentGapSum()) and the alternatives it was
// chosen over, against a long double reference (exact integers for equal sizes). Compiled by
// bench/k-sample-rounding.R with the package's sources.
#include "strict_fp.h"
#include "pooled_sample.h"
#include <algorithm>
#include <numeric>
#include <cmath>
// [[Rcpp::plugins(cpp14)]]

void PollInterrupt() {}

typedef long double Real;

// 0.5.0: sum over the samples of each gap in doubles
static double TermOld(const std::vector<int>& c, const std::vector<int>& sizes, double n, long j) {
  double sum = 0.0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const double excess = n * c[i] - static_cast<double>(sizes[i]) * j;
    sum += excess * excess / sizes[i];
  }
  return sum;
}

// [[Rcpp::export]]
Rcpp::List Rounding(Rcpp::NumericVector gap_values, Rcpp::IntegerVector labels,
                    Rcpp::IntegerVector size_values, bool reference_on, int period) {
  std::vector<double> gaps(gap_values.begin(), gap_values.end());
  std::vector<int> group(labels.begin(), labels.end());
  std::vector<int> sizes(size_values.begin(), size_values.end());
  const std::size_t k = sizes.size();
  const long N = group.size();
  const double n = N;
  bool equal = std::all_of(sizes.begin(), sizes.end(), [&](int s) { return s == sizes[0]; });
  // methods: 0 package, 1 old O(Nk), 2 naive double update, 3 Neumaier-compensated update,
  // 4 naive with exact recomputation every `period` gaps
  const int M = 5;
  std::vector<double> total(M, 0.0), worst(M, 0.0);
  Real ref_total = 0, ref_comp = 0;
  std::vector<int> c(k, 0);
  // the package's state
  const SquaresDesign design = DesignSquares(sizes);
  std::vector<SampleSquares> samples = design.empty;
  GapSquares squares{0, 0, 0};
  double naive = 0, comp = 0, comp_c = 0, periodic = 0;
  __int128 sumsq = 0;  // sum c_i^2, for equal sizes
  for (long j = 1; j < N; ++j) {
    const int g = group[j - 1];
    // e_g before the step
    const double e = n * c[g] - static_cast<double>(sizes[g]) * (j - 1);
    const double inc = -n + n * (n + 2 * e) / sizes[g];
    naive += inc;
    {  // Neumaier
      const double t = comp + inc;
      comp_c += std::fabs(comp) >= std::fabs(inc) ? (comp - t) + inc : (inc - t) + comp;
      comp = t;
    }
    periodic += inc;
    sumsq += 2 * static_cast<__int128>(c[g]) + 1;
    ++c[g];
    AddToSquares(squares, samples[g], design.steps[g], design, j - 1);
    const double d = gaps[j - 1];
    double terms[M];
    terms[0] = AssignmentGapTerm(d, squares, design) / d;
    const bool old_on = reference_on;
    terms[1] = old_on ? TermOld(c, sizes, n, j) : NAN;
    if (period > 0 && j % period == 0) periodic = old_on ? terms[1] : TermOld(c, sizes, n, j);
    terms[2] = naive;
    terms[3] = comp + comp_c;
    terms[4] = periodic;
    Real ref;
    if (equal) {
      // S_j = (N / n) (N sum c_i^2 - n j^2), exactly in integers
      const __int128 inner = static_cast<__int128>(N) * sumsq - static_cast<__int128>(sizes[0]) * j * j;
      ref = static_cast<Real>(N) * static_cast<Real>(inner) / sizes[0];
    } else if (reference_on) {
      Real s = 0;
      for (std::size_t i = 0; i < k; ++i) {
        const Real ex = static_cast<Real>(N) * c[i] - static_cast<Real>(sizes[i]) * j;
        s += ex * ex / sizes[i];
      }
      ref = s;
    } else {
      ref = NAN;
    }
    for (int m = 0; m < M; ++m) {
      if (d == 0) continue;
      total[m] += d * terms[m];
      if (ref > 0) worst[m] = std::max(worst[m], static_cast<double>(std::fabs((terms[m] - ref) / ref)));
      else if (ref == 0 && terms[m] != 0) worst[m] = INFINITY;
    }
    // the reference total, compensated in long double
    const Real term = static_cast<Real>(d) * ref;
    const Real t = ref_total + term;
    ref_comp += std::fabs(ref_total) >= std::fabs(term) ? (ref_total - t) + term : (term - t) + ref_total;
    ref_total = t;
  }
  std::vector<double> total_error(M);
  const Real ref = ref_total + ref_comp;
  // the package's full sum, as AssignmentGapSum forms it
  const double package = AssignmentGapSum(gaps, group, sizes);
  for (int m = 0; m < M; ++m) total_error[m] = static_cast<double>(std::fabs((total[m] - ref) / ref));
  return Rcpp::List::create(
      Rcpp::_["gap"] = Rcpp::NumericVector(worst.begin(), worst.end()),
      Rcpp::_["total"] = Rcpp::NumericVector(total_error.begin(), total_error.end()),
      Rcpp::_["package_vs_old"] = std::fabs(package - total[1]) / std::fabs(total[1]),
      Rcpp::_["fractions"] = design.fractions);
}

#include "pooled_sample.cpp"
