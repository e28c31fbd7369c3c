#' Third moment of the test statistic
#'
#' A three-level trapezoid sum over the steps of the evaluation grid of a polynomial kernel in
#' three empirical distribution values, whose coefficients depend on `p` and `q`; see [Sorvane]
#' for the definitions.
#'
#' On a grid that makes the sum an exact integral (see "What the moments are" in [Sorvane]) this
#' is \eqn{E[T^3]}, the **raw** third moment of the two-sample statistic \eqn{T} of
#' [teststat_statistic()] for two independent samples of sizes `p` and `q` drawn from the
#' distribution whose distribution function is that of `x`. The central third moment is
#' \eqn{E[T^3] - 3 E[T] Var[T] - E[T]^3}{E[T^3] - 3 E[T] Var[T] - E[T]^3}, and the skewness that
#' divided by \eqn{Var[T]^{3/2}}{Var[T]^(3/2)}.
#'
#' @inheritParams teststat_expectation
#' @param p,q The two sample sizes of the statistic: single positive finite numbers, whole or
#'   not, within the range where the kernel's coefficients are representable (about
#'   \eqn{10^{-44}}{1e-44} to \eqn{10^{43}}{1e43} for equal sizes). They enter only through \eqn{p + q},
#'   \eqn{pq}, \eqn{p^2 + q^2} and \eqn{p^5 + q^5}, so exchanging them changes the result only by
#'   rounding.
#' @param method `"reference"` (the default) computes the third moment by its three nested
#'   sums, in double precision, in time \eqn{O(m^3 + (n + m) \log n)}{O(m^3 + (n + m) log n)}
#'   (about a minute at \eqn{m = 6000}{m = 6000}). `"fast"` computes the same quantity by prefix
#'   sums in time \eqn{O((n + m) \log n)}{O((n + m) log n)}; both agree with the exact value
#'   within rounding. The name must be given in full. A reference computation estimated to take
#'   more than 10 seconds first says so in a message of class `"sorvane_message_long_call"`.
#' @return A single number.
#' @section Missing and special values:
#' A `y` of at most one point gives 0 (the grid has no outer step). Otherwise an empty `x`, or
#' (with `na.rm = FALSE`) a missing value in `x` or `y`, gives `NaN`, with either method. An
#' infinite point of `y`, or an infinite maximum of `x`, gives an infinite or `NaN` result, the
#' same with both methods (the fast method then sums as the reference does, in the reference's
#' time); an infinite value of `x` below its maximum only adds to the counts.
#' @section Sample sizes:
#' `p` and `q` must be positive finite numbers whose coefficients are normal double-precision
#' numbers; 0, negative sizes and sizes whose coefficients would overflow or vanish (such as
#' `1e44`) are refused with an error of class `"sorvane_error_argument"`, so the result is never
#' made infinite or undefined by the sizes.
#' @seealso [teststat_expectation()], [teststat_variance()], [teststat_moments()].
#' @examples
#' x <- c(1, 2, 3)
#' y <- c(0, 1, 2)
#' teststat_moment3(x, y, p = 1, q = 1)
#' stopifnot(all.equal(teststat_moment3(x, y, 1, 1), 5 / 24))
#' stopifnot(all.equal(teststat_moment3(x, y, 1, 1, method = "fast"), 5 / 24))
#' @export
teststat_moment3 <- function(x, y, p, q, method = c("reference", "fast"), na.rm = FALSE) {
  method <- check_choice(method, c("reference", "fast"))
  na.rm <- check_flag(na.rm)
  x <- check_sample(x, na.rm)
  y <- check_sample(y, na.rm)
  p <- check_number(p)
  q <- check_number(q)
  check_moment3_sizes(p, q)
  if (method == "reference") announce_long_call("moment3", x, y)
  missing_as_nan(moment3_by(method, x, y, p, q))
}

moment3_by <- function(method, x, y, p, q) {
  switch(method,
    reference = .Call(`_Sorvane_TestStatMoment3`, p, q, x, y),
    fast = fast_moment3(fast_steps(x, y), p, q)
  )
}
