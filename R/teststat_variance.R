#' Variance of the test statistic
#'
#' A two-level trapezoid sum over pairs of steps of the evaluation grid of a polynomial kernel
#' in two empirical distribution values, whose coefficients depend on `p` and `q`; see [Sorvane]
#' for the definitions.
#'
#' On a grid that makes the sum an exact integral (see "What the moments are" in [Sorvane]) this
#' is \eqn{Var[T]}, the central second moment of the two-sample statistic \eqn{T} of
#' [teststat_statistic()] for two independent samples of sizes `p` and `q` drawn from the
#' distribution whose distribution function is that of `x`.
#'
#' @inheritParams teststat_expectation
#' @param p,q The two sample sizes of the statistic: single whole numbers within R's integer range. They enter only
#'   through \eqn{p + q}, \eqn{pq} and \eqn{p^3 + q^3}, so exchanging them gives the identical
#'   result.
#' @param method `"reference"` (the default) computes the variance as defined, in double
#'   precision, reproducible to the last bit, in time
#'   \eqn{O(m^2 + (n + m) \log n)}{O(m^2 + (n + m) log n)}. `"fast"` computes the same quantity
#'   by prefix sums in time \eqn{O((n + m) \log n)}{O((n + m) log n)}, equal to the reference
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
#' `p` and `q` must be positive whole numbers; 0, negative and fractional sizes are refused with
#' an error of class `"sorvane_error_argument"`, so the coefficients, which would be infinite or
#' undefined at \eqn{pq = 0}, are always finite.
#' @seealso [teststat_expectation()], [teststat_moment3()], [teststat_moments()].
#' @examples
#' x <- c(1, 3)
#' y <- c(0, 1, 2)
#' teststat_variance(x, y, p = 1, q = 1)
#' stopifnot(teststat_variance(x, y, 1, 1) == 7 / 32)
#' stopifnot(all.equal(teststat_variance(x, y, 1, 1, method = "fast"), 7 / 32))
#' @export
teststat_variance <- function(x, y, p, q, method = c("reference", "fast"), na.rm = FALSE) {
  method <- check_choice(method, c("reference", "fast"))
  na.rm <- check_flag(na.rm)
  x <- check_sample(x, na.rm)
  y <- check_sample(y, na.rm)
  p <- check_whole_number(p)
  q <- check_whole_number(q)
  if (method == "reference") announce_long_call("variance", x, y)
  missing_as_nan(variance_by(method, x, y, p, q))
}

variance_by <- function(method, x, y, p, q) {
  switch(method,
    reference = .Call(`_Sorvane_TestStatVariance`, p, q, x, y),
    fast = fast_variance(fast_steps(x, y), p, q)
  )
}
