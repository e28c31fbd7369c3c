// The expectation of the test statistic (TestStatExpectation): the trapezoid sum of F (1 - F)
// over the steps of the grid of y and the maximum of x, held in single precision.
#include "strict_fp.h"

#include "grid.h"
#include "interrupt.h"
#include "sorvane.h"

float TestStatExpectation(Rcpp::NumericVector x, Rcpp::NumericVector y) {
  const int n = static_cast<int>(x.size());
  // The weight is 1/n formed in double and then held in single precision; F at the maximum of x
  // is therefore n * r, not always exactly 1.
  const float r = static_cast<float>(1.0 / static_cast<double>(n));
  const int m = static_cast<int>(y.size());
  const std::vector<double> grid = BuildEvaluationGrid(y, SampleMaximum(x));
  if (m <= 0) return 0.0f;
  const std::vector<int> counts = CountsAtGridPoints(x, grid);

  // Exactly m steps, the last joining the last point of y to the maximum of x. Each grid point
  // enters the step it opens rounded to single precision (F_L) and the step it closes unrounded
  // (F_R); the running sum is rounded to single precision after every step.
  float acc = 0.0f;
  InChunks(m, [&](std::ptrdiff_t begin, std::ptrdiff_t end) {
    for (std::ptrdiff_t i = begin; i < end; ++i) {
      const double f_left = static_cast<float>(EcdfValue(counts[i], r));
      const double f_right = EcdfValue(counts[i + 1], r);
      const double term =
          (((f_left - f_left * f_left) + (f_right - f_right * f_right)) * 0.5) * (grid[i + 1] - grid[i]);
      acc = static_cast<float>(term + static_cast<double>(acc));
    }
    return true;
  });
  return acc;
}

#include "strict_fp_end.h"
