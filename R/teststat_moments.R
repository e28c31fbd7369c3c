#' All three moments of the test statistic
#'
#' The expectation, the variance and the raw third moment for the same samples and parameters,
#' with the arguments checked once; see "What the moments are" in [Sorvane] for their meaning.
#'
#' @inheritParams teststat_variance
#' @param p,q The two sample sizes of the statistic: single whole numbers within R's integer range, as the variance
#'   requires.
#' @param method `"reference"` (the default) or `"fast"`, in full, used for all three moments;
#'   see [teststat_expectation()], [teststat_variance()] and [teststat_moment3()]. The fast
#'   method works through the grid in blocks: beyond the samples, it keeps at most about four
#'   doubles per element alive (measured with n = m = 2 10^5). A reference
#'   computation estimated to take more than 10 seconds first says so in a message of class
#'   `"sorvane_message_long_call"`.
#' @return A named double vector `c(expectation = , variance = , moment3 = )`.
#' @section Missing and special values:
#' An empty `y` gives 0 for all three, as does a `y` of one point for the variance and the
#' third moment. Otherwise an empty `x`, or (with `na.rm = FALSE`) a missing value in `x` or
#' `y`, gives `NaN`, with either method. An infinite point of `y`, or an infinite maximum of `x`,
#' gives infinite or `NaN` results, the same with both methods (the fast method then sums as the
#' reference does, in the reference's time).
#' @seealso [Sorvane] for the definitions.
#' @examples
#' set.seed(1)
#' x <- rnorm(50)
#' y <- sort(rnorm(30))
#' ref <- teststat_moments(x, y, p = 2, q = 3)
#' ref
#' fast <- teststat_moments(x, y, p = 2, q = 3, method = "fast")
#' stopifnot(all.equal(ref, fast, tolerance = 1e-5))
#' stopifnot(identical(ref[["variance"]], teststat_variance(x, y, 2, 3)))
#' @export
teststat_moments <- function(x, y, p, q, method = c("reference", "fast"), na.rm = FALSE) {
  method <- check_choice(method, c("reference", "fast"))
  na.rm <- check_flag(na.rm)
  x <- check_sample(x, na.rm)
  y <- check_sample(y, na.rm)
  p <- check_whole_number(p)
  q <- check_whole_number(q)
  if (method == "reference") announce_long_call(c("expectation", "variance", "moment3"), x, y)
  if (method == "fast") {
    # the grid and its empirical distribution values serve all three
    s <- fast_steps(x, y)
    return(missing_as_nan(c(expectation = fast_expectation(s), variance = fast_variance(s, p, q),
                            moment3 = fast_moment3(s, as.double(p), as.double(q)))))
  }
  missing_as_nan(c(
    expectation = expectation_by(method, x, y),
    variance = variance_by(method, x, y, p, q),
    moment3 = moment3_by(method, x, y, as.double(p), as.double(q))
  ))
}
