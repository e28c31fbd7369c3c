#' The two-sample statistic
#'
#' \eqn{T = \frac{pq}{p+q} \int (F_x(t) - F_y(t))^2 \, dt}{T = pq/(p+q) * integral of (F_x(t) - F_y(t))^2 dt}
#' for two samples `x` and `y` of sizes \eqn{p} and \eqn{q}, where \eqn{F_x} and \eqn{F_y} are
#' their empirical distribution functions. Both are step functions, so the integral is an exact
#' finite sum over the gaps between the sorted pooled values.
#'
#' @param x,y The two samples: numeric, integer or logical vectors of at least one value
#'   each, all finite. Ties, within and between the samples, are allowed. Dates, date-times and
#'   durations are compared only with their own kind: a `Date` with a `Date` (in days), a
#'   `POSIXct` or `POSIXlt` with a `POSIXct` or `POSIXlt` (in seconds) and a `difftime` with a
#'   `difftime` (both in seconds, whatever their units); any other pairing, such as a `Date`
#'   with a `POSIXct` or with plain numbers, is an error (see "Durations, dates and times" in
#'   [Sorvane]). Other attributes are dropped. For \eqn{k \ge 2}{k >= 2} samples, `x` is a list
#'   of them (a data frame counts as the list of its columns) and `y` is left out: see "k
#'   samples" below.
#' @param na.rm If `TRUE`, `NA` and `NaN` are dropped from every sample first; by default a
#'   missing value is an error (see "Missing values" in [Sorvane]).
#' @return A single non-negative number, 0 when the two empirical distribution functions are
#'   equal (in particular when every pooled value is the same). A statistic beyond the range
#'   of double precision is an error; the computation itself never overflows, as the pooled
#'   values are divided by a power of two first.
#' @details
#' With \eqn{z_1 \le \dots \le z_N} the pooled values (\eqn{N = p + q}) and \eqn{a_k} the number
#' of elements of `x` among \eqn{z_1, \dots, z_k},
#' \deqn{T = \sum_{k=1}^{N-1} (z_{k+1} - z_k) \frac{(N a_k - p k)^2}{pqN}.}{T = sum over k of (z[k+1] - z[k]) (N a_k - p k)^2 / (p q N).}
#' The cost is one sort of the pooled sample. \eqn{T} is invariant under a common shift of both
#' samples and scales with them; it is the statistic of [teststat_test()], whose null moments
#' [teststat_null_moments()] gives.
#'
#' **k samples.** For samples \eqn{x_1, \dots, x_k}{x_1, ..., x_k} of sizes \eqn{n_i} with
#' empirical distribution functions \eqn{F_i} and pooled empirical distribution function
#' \eqn{H},
#' \deqn{T_k = \sum_{i=1}^k n_i \int (F_i(t) - H(t))^2 \, dt,}{T_k = sum_i n_i * integral of (F_i(t) - H(t))^2 dt,}
#' a sum over the same gaps, with the counts of each sample below them. For two samples
#' \eqn{F_1 - H = (q / N)(F_1 - F_2)} and \eqn{T_2 = T}: a list of two samples gives the
#' two-sample results.
#' @seealso [teststat_test()], [teststat_null_moments()].
#' @examples
#' x <- c(0.1, 0.5, 0.9)
#' y <- c(0.4, 1.2)
#' teststat_statistic(x, y)
#' # the integral by hand: F_x - F_y on the gaps of (0.1, 0.4, 0.5, 0.9, 1.2)
#' gaps <- c(0.3, 0.1, 0.4, 0.3)
#' diffs <- c(1/3, 1/3 - 1/2, 2/3 - 1/2, 1 - 1/2)
#' stopifnot(all.equal(teststat_statistic(x, y), 3 * 2 / 5 * sum(gaps * diffs^2)))
#' # k samples in a list
#' teststat_statistic(split(iris$Sepal.Width, iris$Species))
#' @export
teststat_statistic <- function(x, y, na.rm = FALSE) {
  check_threads(sys.call())
  na.rm <- check_flag(na.rm, "na.rm")
  if (missing(y) && is.list(x)) {
    sums <- samples_pass(check_test_samples(x, na.rm, "x", sys.call()))
    return(statistic_in_units(sums$statistic, sums$scale, sys.call()))
  }
  samples <- check_test_pair(x, y, na.rm, sys.call())
  sums <- pooled_pass(samples[[1L]], samples[[2L]])
  statistic_in_units(sums$statistic, sums$scale, sys.call())
}
