#' Two-sample and k-sample test of equal distributions
#'
#' Tests whether `x` and `y` come from the same distribution with the statistic
#' \eqn{T = \frac{pq}{p+q} \int (F_x - F_y)^2 \, dt}{T = pq/(p+q) * integral of (F_x - F_y)^2 dt}
#' of [teststat_statistic()], where \eqn{F_x} and \eqn{F_y} are the empirical distribution
#' functions of the samples and \eqn{p} and \eqn{q} their sizes. \eqn{T} is large when the two
#' distribution functions lie apart anywhere, so the test has power against any difference: of
#' location, of scale, of shape. With a list of \eqn{k} samples, or a formula whose group has
#' \eqn{k} levels, it tests whether all come from one distribution (see "k samples").
#'
#' @inheritParams teststat_statistic
#' @param method How the p-value is computed; the default `"auto"` chooses for you:
#'   * `"exact"`: counts every way of splitting the pooled values into samples of sizes
#'     \eqn{p} and \eqn{q}; possible for small samples (up to about 24 pooled values in two
#'     samples of similar size, or one value against up to 9998);
#'   * `"permutation"`: draws `B` such splits at random (exactly `B`);
#'   * `"gamma"`: a smooth approximation with the exact mean, variance and skewness of
#'     \eqn{T} over all splits; fast at any size;
#'   * `"auto"`: see "Which method `"auto"` takes"; besides these, it counts the splits in the
#'     tail exactly where that is quick (the "exact tail count"), and estimates small p-values
#'     by importance sampling where the count does not finish.
#'
#'   The name must be given in full.
#' @param B The number of random splits (random assignments, for k samples): a positive whole
#'   number of at most \eqn{2^{31} - 1}{2^31 - 1}. Given while `method` is `"auto"` (by
#'   default or by name), it selects random splits; given with `"gamma"` or `"exact"`, which
#'   draw none, it is an error. Left out, `"permutation"` takes 9999, and `"auto"`, where it
#'   draws random splits, draws them one at a time until 100 reach \eqn{T}, at most 9999 before
#'   it turns to its tail methods (see "Which method `"auto"` takes").
#' @return An object of class `c("sorvane_htest", "htest")` (an `"htest"`, printed as one with
#'   a line for the Monte Carlo standard error where there is one) with
#'   \item{statistic}{\eqn{T}, named `"T"`.}
#'   \item{p.value}{the p-value; never below the smallest positive normal double
#'     (`.Machine$double.xmin`, about 2.2e-308), where `log.p.value` carries it.}
#'   \item{log.p.value}{the natural log of the p-value, also where the p-value is below the
#'     smallest double (useful for plots of \eqn{-\log_{10} p}{-log10 p}).}
#'   \item{p.value.se}{the Monte Carlo standard error of a p-value from random splits or
#'     assignments, \eqn{\sqrt{p (1 - p) / B}}{sqrt(p (1 - p) / B)} for the p-value \eqn{p}
#'     from \eqn{B} draws, or the standard error that importance sampling estimates; `NA` for
#'     the exact, exact tail count and fitted-law p-values, which involve no chance.}
#'   \item{method}{a description of the test and of how the p-value was computed.}
#'   \item{alternative}{`"two-sided"`.}
#'   \item{data.name}{the names of the samples.}
#'   \item{moments}{the exact moments of \eqn{T} over all splits, as
#'     [teststat_null_moments()] gives them.}
#' @details
#' **The null hypothesis.** If both samples come from one distribution, then given the pooled
#' values every split of them into samples of sizes \eqn{p} and \eqn{q} is equally likely. The
#' p-value is the share of splits whose statistic is at least the observed \eqn{T} (statistics
#' equal to \eqn{T} up to rounding count as at least as large). Every method computes or
#' approximates this one share, so the test is valid for any distribution, continuous or
#' discrete, with or without ties.
#'
#' **Which method `"auto"` takes.** In plain words:
#' * **Small samples are exact.** When every split can be counted quickly, `"auto"` counts them
#'   all. The p-value is exact and involves no chance.
#' * **Larger samples get a fitted law.** Otherwise it fits a law to the exact moments of
#'   \eqn{T} over all splits: a chi-squared term plus a gamma, matched to four moments, where
#'   such a law has them, else the three-moment gamma of `"gamma"`. The p-value is
#'   deterministic and costs about as much as `ks.test()`.
#' * **Lumpy and very skewed cases get random splits.** Moments describe the distribution of
#'   \eqn{T} over splits poorly when one gap between sorted values dominates it (an outlier, a
#'   heavy tail, few distinct values such as counts or binary data) and when a small sample
#'   stands beside a large one on skewed data (no chi-squared term fits). There `"auto"` draws
#'   random splits one at a time until 100 of them reach \eqn{T}, and then, as the same walk,
#'   on until 1000 do: the p-value is then 1000 / draws (Besag and Clifford's sequential p-value,
#'   with a relative standard error of at most 3.2 %), and a p-value near 0.5 costs about 2000
#'   draws. In [teststat_test_rows()] a small row sums the share of splits reaching \eqn{T}
#'   over the splits' lattice paths instead, so that many small rows stay fast; other rows draw
#'   as the single test does. The choice depends on the pooled values
#'   alone, not on \eqn{T}. With few distinct values the exact count below comes first.
#' * **Small p-values are counted exactly, or estimated by importance sampling.** Where fewer
#'   than 100 of 9999 draws reach \eqn{T}, or the fitted p-value is below 2e-4 (far in the
#'   tail the fitted laws are too large), `"auto"` counts the splits whose statistic is at
#'   least \eqn{T} exactly, by branch and bound over the sorted pooled values (for two or
#'   \eqn{k} samples); this finishes in milliseconds for strong effects, separated samples and
#'   few distinct values, and is given up after about 7 ms. With few splits (at most
#'   \eqn{2^{28}}{2^28}, such as 15 + 15 values) it counts from a fitted p-value of 1e-2 down,
#'   and where 100 random draws put p below 0.02. Beyond such a switch the p-value is at most
#'   the switch's level, so that it never rises as \eqn{T} grows. Where the count does not
#'   finish, two samples with up to about 6700 distinct values get an estimate by importance
#'   sampling over splits near the observed one (by the number of values exchanged, whose shares
#'   of all splits are exact) and over whole splits tilted towards those of the largest
#'   statistics, to a relative standard error of about 3 % (7 % below 1e-4, where a larger
#'   error is allowed) within at most about 0.7 s. Where neither settles p, the count gets
#'   about 0.2 s more (first, with few distinct values, where it finishes quickest);
#'   k samples draw on at random up to a budget fixed by the design, and larger samples keep
#'   the fitted law (whose relative error far in the tail is not measured). Both vary a little
#'   from run to run: call [set.seed()] first to make them reproducible. An estimate whose
#'   relative standard error is above 25 % is made again and the two are pooled; one between 25
#'   and 50 % is then kept where draws to their budget reach
#'   \eqn{T} too seldom to be more precise, or would be costly; beyond 50 %, the draws' p-value
#'   (a bound far in the tail) or the fitted law is kept.
#'
#' **What to report.** The statistic, the p-value and the `method` string, which says which
#' method was taken, for example "exact, over all 184,756 splits", "exact tail count over all
#' ..." or "9,999 random splits"; for random splits and importance sampling also `p.value.se`,
#' the Monte Carlo standard error of the p-value (\eqn{\sqrt{p (1 - p) / B}}{sqrt(p (1 - p) /
#' B)} from \eqn{B} random draws), which print shows. With `B` given, or `method = "permutation"`, exactly `B` splits are drawn
#' and the p-value is \eqn{(1 + b) / (B + 1)} with \eqn{b} of them reaching \eqn{T}. Random
#' splits come from the package's own generator (xoshiro256++), seeded by eight draws from R's
#' random number generator; Sorvane 0.5.0 drew them with R's, so its random-split p-values
#' differ within Monte Carlo error.
#'
#' **Small p-values.** A p-value is never 0 and never below the observed split's own share,
#' \eqn{1 / \binom{N}{p}}{1 / choose(N, p)} (for \eqn{k} samples \eqn{\prod n_i! / N!}{prod
#' n_i! / N!}); `log.p.value` keeps a p-value below the smallest double. A \eqn{T} at its
#' smallest over splits (\eqn{T = 0} in particular) gets p-value 1, and so does every
#' \eqn{T} where every split has the same statistic.
#'
#' **How accurate.** The size of `"auto"` was measured by seeded simulation on 49 designs
#' (sizes 2 + 9 to 100 + 100; normal, skewed, heavy-tailed, rounded, count and binary data;
#' 20000 data sets each) and compared with the exact test on the same data: on continuous data
#' it is within simulation error of the nominal 1, 5 and 10 % levels, and on discrete data it
#' is that of the exact test, which ties make lower. Its relative error against exact p-values
#' was measured down to 1e-17. `vignette("validation", package = "Sorvane")` gives the tables,
#' how each method works and why `"auto"` chooses as it does, and the scripts that reproduce
#' them.
#'
#' **T weighs differences by distance.** Each gap between sorted pooled values enters
#' \eqn{T} with its width, so \eqn{T} is not rank-invariant: a monotone transformation of the
#' data changes it, and one far outlier can make the largest part of it. The p-values stay
#' valid (they are over splits of these very values), but the power lies in differences on
#' the data scale; for a rank-based test use [stats::wilcox.test()] or [stats::ks.test()].
#'
#' **Units.** The p-value does not depend on the units of the data, at any scale from
#' \eqn{10^{-300}}{1e-300} to \eqn{10^{300}}{1e300}. A \eqn{T} beyond the range of doubles is an
#' error; moments beyond it are `Inf` or 0 in `$moments`, and a variance that rounding makes
#' negative is 0 there, as in [teststat_null_moments()].
#'
#' **Other packages.** \eqn{T} equals the univariate statistic of `cramer::cramer.test()` and
#' half the energy statistic of `energy::eqdist.etest()` on the same two samples (to 4e-15 and
#' 3e-14 relative on 50 pairs of samples, with cramer 0.9.4 and energy 1.7.12).
#' @section k samples:
#' `teststat_test(x)` with `x` a list of \eqn{k \ge 3}{k >= 3} samples (a data frame counts as
#' the list of its columns), or a formula whose group has \eqn{k} levels, tests whether all
#' come from one distribution with \eqn{T_k} of [teststat_statistic()]; a list of two samples
#' gives the two-sample test. Under the null every assignment of the pooled values to samples
#' of the given sizes is equally likely, and the methods are those above over assignments:
#' `"exact"` counts all \eqn{N! / (n_1! \cdots n_k!)}{N! / (n_1! ... n_k!)} of them when that
#' is quick (4 + 5 + 5 values: 252,252 assignments), `"permutation"` draws `B`, `"gamma"` fits
#' the exact moments over all assignments, and `"auto"` chooses by the two-sample rule, its
#' chi-squared term with \eqn{k - 1} degrees of freedom. The `method` string starts with the
#' number of samples ("3-sample ..."); `data.name` lists the samples' names, or says "k
#' samples" where they have none or there are more than five. The validation vignette gives
#' the size of the k-sample test.
#' @seealso [teststat_statistic()], [teststat_null_moments()]; [teststat_test_rows()] for many
#'   tests at once; [stats::ks.test()], the two-sample Kolmogorov-Smirnov test;
#'   `vignette("validation", package = "Sorvane")` for the measured accuracy.
#' @concept two-sample test
#' @concept equal distributions
#' @concept empirical distribution function
#' @concept permutation test
#' @concept energy distance
#' @concept Cramer test
#' @examples
#' set.seed(1)
#' x <- rnorm(40)
#' y <- rnorm(30, mean = 0.8)
#' teststat_test(x, y)
#' # small samples: the exact distribution over all splits
#' teststat_test(x[1:6], y[1:5])
#' teststat_test(x, y, method = "permutation", B = 999)$p.value
#' # three samples in a list
#' teststat_test(list(x, y, rnorm(20, mean = 0.4)))
#' @export
teststat_test <- function(x, ...) {
  # `y` a distribution function or its name: the one-sample test (R/one_sample_test.R)
  if (...length() && is_distribution(one_sample_y(...))) return(one_sample_test(x, ...))
  UseMethod("teststat_test")
}

#' @rdname teststat_test
#' @export
teststat_test.default <- function(x, y, method = c("auto", "gamma", "exact", "permutation"),
                                  B = 9999, na.rm = FALSE, ...) {
  data_name <- paste(sample_name(substitute(x)), "and", sample_name(substitute(y)))
  # the commonest call, plain double samples with every other argument left out, is checked in
  # one pass of primitives: the sums of finite values are finite (where they overflow, or on
  # anything else, the checks below run one by one)
  if (missing(method) && missing(B) && missing(na.rm) && ...length() == 0L && !missing(x) &&
      !missing(y) && is.double(x) && is.double(y) && !is.object(x) && !is.object(y) &&
      is.null(dim(x)) && is.null(dim(y)) && length(x) > 0L && length(y) > 0L &&
      length(x) <= 2147483647 && length(y) <= 2147483647 && is.finite(sum(x)) &&
      is.finite(sum(y))) {
    o <- .Call(`_Sorvane_TwoSampleTest`, x, y, 1L, 9999L)
    # the user's call only for the error of a T beyond the doubles: finding it costs more than
    # the rest of the R layer
    call <- if (!is.finite(o[[1L]])) user_call()
    return(test_result(o, "splits", length(x) + length(y), "Two-sample", data_name, call))
  }
  call <- user_call()
  check_dots_empty(..., call = call)
  # the arguments' names given as strings: deparsing them would cost more than the test of
  # two small samples
  method <- check_test_method(method, test_methods, !missing(B), call)
  B <- check_replicates(B, "B", call)
  na.rm <- check_flag(na.rm, "na.rm", call)
  samples <- check_test_pair(x, y, na.rm, call, list(substitute(x), substitute(y)))
  two_sample_test(samples[[1L]], samples[[2L]], method, B, data_name, call)
}

#' @rdname teststat_test
#' @export
teststat_test.list <- function(x, y, method = c("auto", "gamma", "exact", "permutation"),
                               B = 9999, na.rm = FALSE, ...) {
  call <- user_call()
  check_no_second_sample(missing(y), "x", call)
  check_dots_empty(..., call = call)
  method <- check_test_method(method, test_methods, !missing(B), call)
  B <- check_replicates(B, "B", call)
  na.rm <- check_flag(na.rm, "na.rm", call)
  samples <- check_test_samples(x, na.rm, "x", call)
  data_name <- samples_name(substitute(x), samples)
  if (length(samples) == 2L) {
    return(two_sample_test(samples[[1L]], samples[[2L]], method, B, data_name, call))
  }
  k_sample_test(samples, method, B, data_name, call)
}

#' @rdname teststat_test
#' @export
teststat_test.data.frame <- teststat_test.list

# The test of two checked samples, in one compiled call.
two_sample_test <- function(x, y, method, B, data_name, call) {
  o <- .Call(`_Sorvane_TwoSampleTest`, x, y, match(method, test_methods), as.integer(B))
  test_result(o, "splits", length(x) + length(y), "Two-sample", data_name, call)
}

#' @export
print.sorvane_htest <- function(x, ...) {
  NextMethod()
  if (!is.null(x$p.value.se) && !is.na(x$p.value.se)) {
    cat(sprintf("Monte Carlo standard error of the p-value: %s\n\n",
                format(x$p.value.se, digits = 2)))
  }
  invisible(x)
}
