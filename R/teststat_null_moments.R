#' Null moments of the two-sample statistic
#'
#' The expectation, the variance and the raw third moment of the statistic
#' \eqn{T} of [teststat_statistic()] when both samples, of the sizes of `x` and `y`, are drawn
#' independently from the pooled empirical distribution of `x` and `y`. The values are exact
#' finite-sample moments, not limits.
#'
#' @inheritParams teststat_statistic
#' @return A named double vector `c(expectation = , variance = , moment3 = )`: \eqn{E[T]},
#'   \eqn{Var[T]} and the raw moment \eqn{E[T^3]}.
#' @details
#' With \eqn{H} the pooled empirical distribution function, each moment is an integral of a
#' polynomial in values of \eqn{H} over ordered points: \eqn{E[T] = \int H(1 - H)}{E[T] = integral of H (1 - H)}, free of the
#' sample sizes, and the variance and third moment are the integrals that
#' [teststat_variance()] and [teststat_moment3()] approximate by trapezoid sums. As \eqn{H} is
#' constant between neighbouring pooled values, the integrals here are computed exactly, in
#' time linear in the sample size after one sort, in double precision (relative error below
#' \eqn{10^{-10}} against exact enumeration in the package's tests).
#'
#' The central third moment is
#' \eqn{\mu_3 = E[T^3] - 3 E[T] Var[T] - E[T]^3}{mu3 = E[T^3] - 3 E[T] Var[T] - E[T]^3}, and
#' the skewness \eqn{\mu_3 / Var[T]^{3/2}}{mu3 / Var[T]^(3/2)}.
#'
#' Under the permutation null of [teststat_test()] (random splits of the pooled sample into
#' sizes \eqn{p} and \eqn{q}) the moments differ by a relative \eqn{O(1/N)}: the expectation
#' there is exactly \eqn{N / (N - 1)} times this one.
#' @seealso [teststat_test()], which uses these moments for its gamma approximation.
#' @examples
#' set.seed(1)
#' x <- rnorm(30)
#' y <- rnorm(20)
#' m <- teststat_null_moments(x, y)
#' m
#' # central third moment and skewness
#' mu3 <- m[["moment3"]] - 3 * m[["expectation"]] * m[["variance"]] - m[["expectation"]]^3
#' mu3 / m[["variance"]]^1.5
#' @export
teststat_null_moments <- function(x, y, na.rm = FALSE, null = c("permutation", "resampling")) {
  na.rm <- check_flag(na.rm, "na.rm")
  null <- check_choice(null, c("permutation", "resampling"))
  x <- check_test_sample(x, na.rm, "x")
  y <- check_test_sample(y, na.rm, "y")
  sums <- pooled_pass(x, y)
  raw_moments(sums[[null]], sums$scale)
}
