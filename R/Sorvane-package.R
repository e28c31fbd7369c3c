#' Sorvane: moments of an empirical distribution function test statistic
#'
#' Sorvane computes the expectation, the variance and the third moment of a test statistic
#' built from the empirical distribution function of a sample `x`, evaluated on a grid made
#' from a second sample `y`.
#'
#' @section The grid and the empirical distribution values:
#' The evaluation grid \eqn{g_0, \dots, g_m} is `y` in its given order (not sorted), followed by
#' the largest value of `x`: \eqn{m + 1} points and \eqn{m} steps \eqn{(g_l, g_{l+1})}, whose
#' widths \eqn{g_{l+1} - g_l} are negative where `y` descends. At each grid point \eqn{t} the
#' empirical distribution value is \eqn{F(t) = \#\{i : x_i \le t\} / n}.
#'
#' @section The three moments:
#' Each moment is a trapezoid sum over the steps of the grid:
#' * the **expectation** sums \eqn{\frac12 (h(g_l) + h(g_{l+1}))(g_{l+1} - g_l)} over all
#'   \eqn{m} steps, with \eqn{h = F(1 - F)}: for an ascending `y` at or below `max(x)`, the
#'   trapezoid rule for \eqn{\int F(1 - F)} from \eqn{y_1} to \eqn{\max x};
#' * the **variance** is the two-level trapezoid sum, over \eqn{g_0 \le s \le t} with \eqn{t}
#'   from \eqn{g_1} to \eqn{g_m}, of the pair kernel
#'   \deqn{w \phi(u, v) = 4u^2(1-v)^2 + \frac{2}{\rho} u (1-v) \left((1-2v) - 2u(2-3v)\right)}
#'   at \eqn{u = F(s)}, \eqn{v = F(t)}, with \eqn{\rho = pq(p+q)^2 / (p^3+q^3)};
#' * the **third moment** is the three-level trapezoid sum, over
#'   \eqn{g_0 \le u \le t \le s}, of \eqn{G \psi(F(u), F(t), F(s))}, a polynomial of degree
#'   two in each value whose eighteen coefficients are
#'   \eqn{\lambda (c_1 pq(p+q) + c_2 (p^2+q^2) + c_3 pq) + c_4} with
#'   \eqn{\lambda = pq(p+q)^2/(p^5+q^5)} and \eqn{G = 6(p^5+q^5)/((p+q)^3 (pq)^2)}.
#'
#' In the variance and the third moment the first step of the grid takes part only as an inner
#' step. The parameters `p` and `q` enter only through these coefficients, so exchanging them
#' leaves the moments unchanged.
#'
#' @section Precision:
#' With `method = "reference"` (the default) each moment is computed by its nested sums in a
#' fixed order of operations, immune to compiler flags:
#' * the expectation mixes precisions by definition: the weight \eqn{1/n}, the value of \eqn{F}
#'   at the left end of each step and the running sum are single precision, the rest double.
#'   The result is a single-precision number, reproducible to the last bit. Because \eqn{1/n} is
#'   held in single precision, \eqn{F(\max x) = n \cdot (1/n)} need not be exactly 1;
#' * the variance is computed in double precision, reproducible to the last bit; its
#'   parameters are integers;
#' * the third moment is computed in double precision, within rounding of the exact value;
#'   the arrangement of its kernel is tuned for speed, so only its value, not its last bit, is
#'   fixed.
#'
#' The reference methods take time \eqn{O(m)}, \eqn{O(m^2)} and \eqn{O(m^3)} after the counts
#' (\eqn{O((n + m) \log n)}). `method = "fast"` collapses the nested sums into prefix sums and
#' computes all three in \eqn{O((n + m) \log n)}, in double precision throughout: its
#' expectation is not rounded to single precision, and its variance and third moment agree with
#' the reference within rounding. Use the reference where results must be reproducible to the
#' bit or match published values, and the fast method for large samples (beyond a few thousand
#' points for the third moment).
#'
#' @section Missing and special values:
#' No value is rejected by the computations. With `na.rm = FALSE`, a missing value in `x` or `y`
#' makes every moment `NaN` (when the grid has at least one step, or two for the variance and
#' the third moment); an empty `x` does the same. An empty `y` gives 0 for all three, as does a
#' `y` of one point for the variance and the third moment.
#'
#' @section Sizes:
#' Counts are 32-bit integers, so each sample may hold up to \eqn{2^{31} - 1} values. Longer
#' vectors (R's long vectors) are refused with an error before their data are read, both by the
#' R functions and by the compiled routines, rather than counted wrongly. Every `y` within that
#' limit is used whole: the expectation makes exactly one step per point of `y`, also beyond
#' \eqn{2^{24}} points, where a step count held in single precision would no longer be exact.
#'
#' @keywords internal
#' @useDynLib Sorvane, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
