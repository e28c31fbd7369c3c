// Building blocks shared by the three moments: the evaluation grid and the empirical
// distribution values of x on it.
#ifndef SORVANE_GRID_H
#define SORVANE_GRID_H

#include "strict_fp_first.h"
#include <Rcpp.h>
#include <vector>

// The maximum of x; the first NaN in index order when x holds one, -Inf when x is empty.
double SampleMaximum(Rcpp::NumericVector x);

// y in its given order followed by xmax: m + 1 points and m steps. The caller's y is not touched.
std::vector<double> BuildEvaluationGrid(Rcpp::NumericVector y, double xmax);

// Number of elements of x at or below t, or NA_INTEGER when t or an element of x is NaN.
// An empty x gives 0 for every t.
int CountAtOrBelow(Rcpp::NumericVector x, double t);

// count * r with the count converted exactly; callers round the product where they must.
inline double EcdfValue(int count, double r) { return static_cast<double>(count) * r; }

// CountAtOrBelow at every grid point, each computed once: by a direct scan of x for a handful of
// points, else by merging the sorted grid points with a sorted copy of x. Both give the same
// counts.
std::vector<int> CountsAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid);

// EcdfValue at every grid point, in double precision.
std::vector<double> EcdfAtGridPoints(Rcpp::NumericVector x, const std::vector<double>& grid);

// Width of each step of the grid, g[k + 1] - g[k].
std::vector<double> StepWidths(const std::vector<double>& grid);

#endif
