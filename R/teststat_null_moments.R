#' Null moments of the two-sample statistic
#'
#' The expectation, the variance and the raw third moment of the statistic \eqn{T} of
#' [teststat_statistic()] under the null: by default the exact moments over all splits of the
#' pooled sample into samples of the sizes of `x` and `y` (the null of [teststat_test()]), or
#' the resampling moments, for two samples drawn independently from the pooled empirical
#' distribution. Both are exact finite-sample moments, not limits.
#'
#' @inheritParams teststat_statistic
#' @param null Which null distribution: `"permutation"` (the default), every split of the
#'   pooled values into samples of sizes \eqn{p} and \eqn{q} equally likely; or
#'   `"resampling"`, both samples drawn independently, with replacement, from the pooled
#'   values (the moments of Sorvane 0.2.0, and those that [teststat_moments()] approximates on a
#'   grid). For more than two samples only `"permutation"` is defined: every assignment of the
#'   pooled values to samples of the given sizes equally likely.
#' @return A named double vector `c(expectation = , variance = , moment3 = )`: \eqn{E[T]},
#'   \eqn{Var[T]} and the raw moment \eqn{E[T^3]}, in the units of the data (\eqn{T} scales with
#'   the data, each moment with its power). A moment beyond the range of double precision is
#'   `Inf`, one below it 0 (the variance of data of size \eqn{10^{-200}}{1e-200}, say);
#'   [teststat_test()] computes its p-value from rescaled moments and is not affected. No moment
#'   is negative: the variance is a sum of terms of either sign, and where it is 0 up to
#'   rounding (an outlier in one of two samples of equal size contributes the same term to every
#'   split; beside values many orders of magnitude closer together, the rest is lost to
#'   rounding) a sum that rounding makes negative is reported as 0.
#' @details
#' With \eqn{z_1 \le \dots \le z_N}{z_1 <= ... <= z_N} the pooled values,
#' \eqn{T = \sum_k d_k Y_k}{T = sum_k d_k Y_k} over the gaps \eqn{d_k = z_{k+1} - z_k}{d_k =
#' z[k+1] - z[k]}, where \eqn{Y_k} depends on how many values of `x` lie among the first
#' \eqn{k}: under random splits that count is hypergeometric, under resampling the two empirical
#' distribution functions at \eqn{z_k} are binomial. For gaps at \eqn{u = k/N \le v \le w}{u =
#' k / N <= v <= w} the covariance and the joint central third moment of the gap terms are
#' polynomials of degree 2 in each of \eqn{u, v, w}, with coefficients rational in \eqn{p} and
#' \eqn{q}; written in powers of \eqn{u} and \eqn{1 - u} they keep full accuracy at both ends
#' of the pooled sample, and sums over all pairs and triples of gaps collapse into prefix sums:
#' the cost is linear in \eqn{N} after one sort. Relative errors are below
#' \eqn{10^{-10}}{1e-10} against enumeration of every split and every sample pair in the
#' package's tests, and about \eqn{10^{-15}}{1e-15} against the closed form for one gap at
#' either end of \eqn{10^7}{1e7} pooled values. Below six pooled values the splits (at most 10)
#' are enumerated.
#'
#' The mean over splits is exactly \eqn{N / (N - 1)} times the resampling mean
#' \eqn{\sum_k d_k u_k (1 - u_k)}{sum_k d_k u_k (1 - u_k)}; the variances and third moments
#' differ more, and very much so where one gap dominates: with an outlier of 1000 among 60
#' normal values the variance over splits is 0.22 and the resampling variance 782.
#'
#' **k samples.** For a list of \eqn{k} samples (`y` left out) the moments are those of
#' \eqn{T_k} of [teststat_statistic()] over all \eqn{N! / (n_1! \cdots n_k!)}{N! / (n_1! ... n_k!)}
#' assignments. The gap terms are sums over the samples of hypergeometric terms, and the
#' kernels depend on the sizes only through \eqn{N}, \eqn{k}, \eqn{\sum_i d_i}{sum d_i} and
#' \eqn{\sum_i d_i^2}{sum d_i^2} with \eqn{d_i = N / n_i - k}, which vanish for equal sizes and
#' are formed as sums of positive terms, so that nothing cancels when the sizes are nearly
#' equal; the cost is again linear after the sort. The mean is
#' \eqn{(k - 1) N / (N - 1)}{(k - 1) N / (N - 1)} times the resampling mean above. Against
#' enumeration of every assignment the relative errors are below \eqn{10^{-10}}{1e-10} in
#' the tests (about \eqn{10^{-15}}{1e-15} in practice); against the closed form for one gap at
#' the top of \eqn{3 \times 10^6}{3e6} values they are about \eqn{10^{-15}}{1e-15} of each
#' moment, or of \eqn{E[T_k]^j} where the moment is far smaller (a variance near 0 for sizes
#' that differ by one).
#'
#' The central third moment is
#' \eqn{\mu_3 = E[T^3] - 3 E[T] Var[T] - E[T]^3}{mu3 = E[T^3] - 3 E[T] Var[T] - E[T]^3}, and
#' the skewness \eqn{\mu_3 / Var[T]^{3/2}}{mu3 / Var[T]^(3/2)}.
#' @seealso [teststat_test()], which uses the moments over splits for its gamma approximation.
#' @examples
#' set.seed(1)
#' x <- rnorm(30)
#' y <- rnorm(20)
#' m <- teststat_null_moments(x, y)
#' m
#' teststat_null_moments(x, y, null = "resampling")
#' # central third moment and skewness
#' mu3 <- m[["moment3"]] - 3 * m[["expectation"]] * m[["variance"]] - m[["expectation"]]^3
#' mu3 / m[["variance"]]^1.5
#' # three samples
#' teststat_null_moments(list(x, y, rnorm(25)))
#' @export
teststat_null_moments <- function(x, y, na.rm = FALSE, null = c("permutation", "resampling"),
                                  ...) {
  check_threads(sys.call())
  # `y` a distribution: the moments of the one-sample statistic (R/one_sample_test.R)
  # its parameters may be given by position, so the call is matched again for that test
  if (!missing(y) && is_distribution(y)) {
    call <- sys.call()
    call[[1L]] <- one_sample_null_moments
    return(eval(call, parent.frame()))
  }
  check_dots_empty(..., call = sys.call())
  na.rm <- check_flag(na.rm, "na.rm")
  null <- check_choice(null, c("permutation", "resampling"))
  if (missing(y) && is.list(x)) {
    samples <- check_test_samples(x, na.rm, "x", sys.call())
    if (null == "resampling" && length(samples) > 2L) {
      sorvane_abort(sprintf(paste(
        "`null = \"resampling\"` is defined for two samples only, not %d; use",
        "`null = \"permutation\"`."), length(samples)), sys.call())
    }
    sums <- samples_pass(samples)
    return(raw_moments(sums[[null]], sums$scale))
  }
  samples <- check_test_pair(x, y, na.rm, sys.call())
  sums <- pooled_pass(samples[[1L]], samples[[2L]])
  raw_moments(sums[[null]], sums$scale)
}
