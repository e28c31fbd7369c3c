#' Expectation of the test statistic
#'
#' The trapezoid sum, over the steps of the evaluation grid, of \eqn{F(1 - F)}, where \eqn{F} is
#' the empirical distribution function of `x` and the grid is `y` followed by `max(x)`; see
#' [Sorvane] for the definitions.
#'
#' On a grid that makes the sum an exact integral (see "What the moments are" in [Sorvane]) this
#' is \eqn{E[T] = \int H(1 - H) \, dt}{E[T] = integral of H (1 - H) dt}: the expectation of the
#' two-sample statistic \eqn{T} of [teststat_statistic()] for two independent samples of any
#' sizes drawn from the distribution \eqn{H} whose distribution function is that of `x`.
#'
#' @param x The sample whose empirical distribution function enters the statistic: a numeric,
#'   integer or logical vector. Attributes are ignored.
#' @param y The evaluation points, used in their given order: a numeric, integer or logical
#'   vector. The grid is `y` as given, not sorted: where `y` descends the steps have negative
#'   widths and their trapezoids count negatively (an unsorted `y` can give, for example, a
#'   negative expectation). Sort `y` for the moments of the definitions in [Sorvane].
#' @param method `"reference"` (the default) computes the moment as defined, with its running
#'   sum in single precision, reproducible to the last bit (see Precision below). `"fast"`
#'   computes the same quantity in double precision throughout, in time
#'   \eqn{O((n + m) \log n)}{O((n + m) log n)}; see [Sorvane] for when to use which. The name
#'   must be given in full. A reference computation estimated to take more than 10 seconds
#'   first says so in a message of class `"sorvane_message_long_call"`.
#' @param na.rm If `TRUE`, `NA` and `NaN` are dropped from `x` and `y` before computing. By
#'   default they propagate to a `NaN` result.
#' @return A single number. With `method = "reference"` it is a single-precision value held in a
#'   double.
#' @section Missing and special values:
#' An empty `y` gives 0. Otherwise an empty `x`, or (with `na.rm = FALSE`) a missing value in `x`
#' or `y`, gives `NaN`, with either method. An infinite point of `y`, or an infinite maximum of
#' `x`, gives an infinite or `NaN` result, the same with both methods (the fast method then sums
#' as the reference does); an infinite value of `x` below its maximum only adds to the counts.
#' @section Precision:
#' The reference sum runs in single precision by definition, so its rounding error grows with
#' the number of steps. Relative difference from the double-precision value of
#' `method = "fast"`, for normal `x` and an ascending `y` of the same size (from
#' `tools/expectation-precision.R` in the source repository):
#'
#' | \eqn{n = m} | relative difference |
#' |---:|---:|
#' | \eqn{10^3}{10^3} | -4.1e-07 |
#' | \eqn{10^4}{10^4} | -6.9e-07 |
#' | \eqn{10^5}{10^5} | -9.7e-06 |
#' | \eqn{10^6}{10^6} | -1.3e-04 |
#' | \eqn{10^7}{10^7} | -1.2e-02 |
#'
#' For large samples, where a relative error of \eqn{10^{-4}}{1e-4} or more matters, use
#' `method = "fast"`.
#' @seealso [teststat_variance()], [teststat_moment3()], [teststat_moments()].
#' @examples
#' x <- c(1, 2, 3)
#' teststat_expectation(x, y = 2)
#' # the weight 1/3 is held in single precision, so this is not the float nearest to 1/9
#' stopifnot(teststat_expectation(x, 2) == 0.11111108958721160888671875)
#' # the fast method, in double precision throughout, gives 1/9 up to rounding
#' stopifnot(all.equal(teststat_expectation(x, 2, method = "fast"), 1 / 9))
#' @export
teststat_expectation <- function(x, y, method = c("reference", "fast"), na.rm = FALSE) {
  method <- check_choice(method, c("reference", "fast"))
  na.rm <- check_flag(na.rm)
  x <- check_sample(x, na.rm)
  y <- check_sample(y, na.rm)
  if (method == "reference") announce_long_call("expectation", x, y)
  missing_as_nan(expectation_by(method, x, y))
}

expectation_by <- function(method, x, y) {
  switch(method,
    reference = .Call(`_Sorvane_TestStatExpectation`, x, y),
    fast = fast_expectation(fast_steps(x, y))
  )
}

# A missing value in the samples gives NaN, as documented, whichever of NA and NaN the
# arithmetic of a method happens to carry through.
missing_as_nan <- function(value) {
  if (anyNA(value)) value[is.na(value)] <- NaN
  value
}
