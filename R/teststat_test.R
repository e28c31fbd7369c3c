#' Two-sample test of equal distributions
#'
#' Tests whether `x` and `y` come from the same distribution with the statistic
#' \eqn{T = \frac{pq}{p+q} \int (F_x - F_y)^2 \, dt}{T = pq/(p+q) * integral of (F_x - F_y)^2 dt}
#' of [teststat_statistic()]; large values speak against the null.
#'
#' @inheritParams teststat_statistic
#' @param method How the null distribution of \eqn{T} is obtained:
#'   * `"gamma"`: a shifted gamma (Pearson type III) distribution with the exact null moments of
#'     [teststat_null_moments()]: fast at any size;
#'   * `"exact"`: the permutation distribution over every split of the pooled sample into
#'     samples of sizes \eqn{p} and \eqn{q}, when the splits times the pooled size are at most
#'     \eqn{2^{22}}{2^22} (about 4 million);
#'   * `"permutation"`: `B` random splits;
#'   * `"auto"` (the default): `"exact"` within that limit (a pooled sample of up to 20
#'     values when the samples are balanced, more when they are not; at most about half a
#'     second), else `"gamma"`.
#'
#'   The name must be given in full.
#' @param B The number of random splits for `method = "permutation"`: a positive whole number.
#' @return An object of class `"htest"` with
#'   \item{statistic}{\eqn{T}, named `"T"`.}
#'   \item{p.value}{the p-value.}
#'   \item{method}{a description of the test and of the null distribution used.}
#'   \item{alternative}{`"two-sided"`.}
#'   \item{data.name}{the names of the samples.}
#'   \item{moments}{the null moments of [teststat_null_moments()].}
#' @details
#' **The null.** Under the null hypothesis both samples are independent and identically
#' distributed. The exact and permutation p-values are those of the permutation test: every
#' split of the pooled sample into samples of sizes \eqn{p} and \eqn{q} is equally likely, so
#' the exact p-value is the share of splits whose statistic is at least \eqn{T}, and the
#' permutation p-value is \eqn{(1 + \#\{T^* \ge T\}) / (B + 1)}{(1 + #(T* >= T)) / (B + 1)}
#' over `B` random splits drawn with R's random number generator (so `set.seed()` makes it
#' reproducible). Statistics that equal \eqn{T} up to the rounding of the sum that forms them
#' count as at least as large.
#'
#' **The approximation.** `"gamma"` takes the null distribution of \eqn{T} when both samples are
#' drawn from the pooled empirical distribution, and matches a Pearson type III distribution to
#' its exact mean \eqn{\mu}, variance \eqn{\sigma^2} and skewness \eqn{\gamma}: with
#' \eqn{\gamma > 0}{gamma > 0}, \eqn{T \approx \xi + G}{T ~ xi + G}, \eqn{G} gamma with shape
#' \eqn{4/\gamma^2} and scale \eqn{\sigma\gamma/2}{sigma gamma / 2}, and shift
#' \eqn{\xi = \mu - 2\sigma/\gamma}{xi = mu - 2 sigma / gamma}; a \eqn{T} below the shift gets
#' p-value 1. A negative skewness uses the mirrored distribution (bounded above by \eqn{\xi}),
#' and a skewness of 0 the normal distribution. When the pooled values are all equal,
#' \eqn{T = 0} and the p-value is 1.
#'
#' **Accuracy.** The true size of the tests, in percent, from 10000 simulated pairs of standard
#' normal samples per case (standard error about 0.1 at 1 %, 0.2 at 5 %, 0.3 at 10 %); the exact
#' test was run where it enumerates at most 20000 splits. The gamma approximation is slightly
#' conservative; the exact test holds its level up to the discreteness of its p-values.
#'
#' | \eqn{p} | \eqn{q} | gamma 1 % | gamma 5 % | gamma 10 % | exact 1 % | exact 5 % | exact 10 % |
#' |---:|---:|---:|---:|---:|---:|---:|---:|
#' | 5 | 5 | 0.4 | 4.6 | 10.3 | 1.0 | 4.5 | 9.2 |
#' | 8 | 8 | 0.7 | 4.7 | 9.7 | 1.0 | 5.2 | 10.1 |
#' | 4 | 12 | 0.9 | 5.2 | 10.7 | 1.0 | 5.1 | 10.4 |
#' | 20 | 20 | 0.8 | 4.5 | 9.4 | | | |
#' | 50 | 50 | 0.9 | 4.5 | 9.5 | | | |
#' | 20 | 80 | 0.9 | 4.7 | 9.6 | | | |
#' | 200 | 200 | 0.8 | 4.9 | 9.8 | | | |
#'
#' `tools/size-table.R` in the package's source repository reproduces the table.
#'
#' **Other packages.** \eqn{T} equals the univariate statistic of `cramer::cramer.test()` and
#' half the energy statistic of `energy::eqdist.etest()` on the same two samples (measured on 50
#' pairs of samples of 3 to 60 values, some with ties, with cramer 0.9.4 and energy 1.7.12: to
#' 4e-15 and 3e-14 relative), so results can be compared with theirs.
#' @seealso [teststat_statistic()], [teststat_null_moments()]; [teststat_test_rows()] for many
#'   tests at once; [stats::ks.test()], the two-sample Kolmogorov-Smirnov test.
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
#' # small samples: the exact permutation distribution
#' teststat_test(x[1:6], y[1:5])
#' teststat_test(x, y, method = "permutation", B = 999)$p.value
#' @export
teststat_test <- function(x, ...) UseMethod("teststat_test")

#' @rdname teststat_test
#' @export
teststat_test.default <- function(x, y, method = c("auto", "gamma", "exact", "permutation"),
                                  B = 9999, na.rm = FALSE, ...) {
  data_name <- paste(sample_name(substitute(x)), "and", sample_name(substitute(y)))
  call <- user_call()
  check_dots_empty(..., call = call)
  # the arguments' names given as strings: deparsing them would cost more than the test of
  # two small samples
  method <- check_choice(method, c("auto", "gamma", "exact", "permutation"), "method", call)
  # B belongs to random splits: given with "auto" it chooses them, with another method it errs
  if (!missing(B)) method <- check_method_with_replicates(method, call)
  B <- check_replicates(B, "B", call)
  na.rm <- check_flag(na.rm, "na.rm", call)
  x <- check_test_sample(x, na.rm, "x", call)
  y <- check_test_sample(y, na.rm, "y", call)
  p <- length(x)
  q <- length(y)
  n <- p + q
  splits <- choose(n, p)
  enumerable <- splits * n <= exact_cell_limit || splits <= exact_split_limit
  if (method == "exact" && !enumerable) {
    sorvane_abort(sprintf(paste(
      "`method = \"exact\"` would enumerate %s splits of %d pooled values, too many;",
      "use `method = \"gamma\"` or `method = \"permutation\"`."), format_count(splits), n),
      call)
  }

  sums <- pooled_pass(x, y)
  statistic <- statistic_in_units(sums$statistic, sums$scale, call)
  if (method == "auto") {
    method <- if (enumerable) "exact" else if (gamma_unreliable(sums)) "permutation" else "gamma"
  }
  p_value <- switch(method,
    gamma = gamma_p_value(sums$statistic, sums$permutation, splits),
    exact = exact_split_p_value(x, y, splits),
    permutation = random_split_p_value(x, y, B)
  )
  label <- switch(method,
    gamma = "three-moment gamma approximation",
    exact = sprintf("exact, over all %s splits", format_count(splits)),
    permutation = sprintf("%s random splits", format_count(B))
  )
  structure(list(
    statistic = c(T = statistic),
    p.value = p_value,
    method = sprintf("Two-sample integrated squared ECDF difference test (%s)", label),
    alternative = "two-sided",
    data.name = data_name,
    moments = raw_moments(sums$permutation, sums$scale)
  ), class = "htest")
}

# How a sample is named in the data name: its expression as the user wrote it. A value that
# do.call() put in its place is described, not deparsed (two vectors of 10^6 values took seconds
# and a string of megabytes).
sample_name <- function(expr) {
  if (is.symbol(expr)) return(as.character(expr))
  if (is.call(expr) || (is.atomic(expr) && length(expr) == 1)) return(deparse1(expr))
  describe_object(expr)
}

# The exact method enumerates choose(N, p) splits of N pooled values: at most 2^26 splits times N
# (N = 24 for balanced samples), which takes about 20 ms, or at most as many splits as "auto"
# would draw at random instead (5001 for one value against 5000).
exact_cell_limit <- 2^26
exact_split_limit <- 9999

# A count in full digits with thousands separators, as in "184,756 splits".
format_count <- function(x) {
  if (x > 1e300) return("more than 10^300")
  format(x, big.mark = ",", scientific = FALSE, digits = 22)
}

# T in the units of the data, or the package's error when it is beyond the range of doubles.
statistic_in_units <- function(statistic, scale, call) {
  value <- statistic * scale
  if (!is.finite(value)) {
    sorvane_abort(sprintf(paste(
      "The statistic T of these samples is about %s, beyond the range of double precision;",
      "rescale the samples (T scales with them)."),
      format_power_of_ten(log10(statistic) + log10(scale))), call)
  }
  value
}

format_power_of_ten <- function(e) sprintf("10^%d", as.integer(floor(e)))

# A variance over splits at most this many machine epsilons times the squared mean is rounding:
# every split then has the same statistic. A true variance of one gap's term is never that small
# (it is 0 or at least of the order of 1 / N^2 times the squared mean).
constant_split_tolerance <- 64

# The gamma p-value from the mean, variance and central third moment over all splits, never
# below the share of the observed split itself among the `splits` equally likely ones.
gamma_p_value <- function(t, moments, splits) {
  mu <- moments[["mean"]]
  variance <- moments[["variance"]]
  if (variance <= constant_split_tolerance * .Machine$double.eps * mu * mu) return(1)
  max(pearson3_upper_tail(t, mu, variance, moments[["third"]]), 1 / splits)
}

# P(T* >= t) for the Pearson type III distribution with the given mean, variance and central
# third moment.
pearson3_upper_tail <- function(t, mu, variance, third) {
  if (!(variance > 0)) return(if (t > mu) 0 else 1)
  sigma <- sqrt(variance)
  skew <- third / (variance * sigma)
  if (skew == 0) return(stats::pnorm(t, mu, sigma, lower.tail = FALSE))
  shape <- 4 / skew^2
  scale <- sigma * abs(skew) / 2
  shift <- mu - 2 * sigma / skew
  if (skew > 0) {
    stats::pgamma(max(t - shift, 0) / scale, shape, lower.tail = FALSE)
  } else {
    stats::pgamma(max(shift - t, 0) / scale, shape, lower.tail = TRUE)
  }
}

# `count` random subsets of size k of n positions drawn with R's generator, as the columns of an
# n x count indicator matrix (1 where a position goes to the first sample).
random_splits <- function(n, k, count) {
  indicator_matrix(matrix(vapply(seq_len(count), function(i) sample.int(n, k), integer(k)), k), n)
}

# The n x ncol(chosen) matrix with a 1 at the positions listed in each column of `chosen`.
indicator_matrix <- function(chosen, n) {
  indicator <- matrix(0L, n, ncol(chosen))
  indicator[cbind(as.vector(chosen), rep(seq_len(ncol(chosen)), each = nrow(chosen)))] <- 1L
  indicator
}

# The statistics of the splits in an indicator matrix, over the positive gaps `g`.
indicated_statistics <- function(indicator, g, p, q) {
  split_statistics(g$gaps, column_cumsums(indicator)[g$at, , drop = FALSE], g$at, p, q)
}

# The statistics of every split of the pooled sample. T is symmetric in the two samples, so the
# subsets of the smaller size are enumerated; their indicators are built in blocks of about 2^22
# cells (one value against 5000 makes 5001 splits of 5001 positions).
enumerated_statistics <- function(g, p, q) {
  n <- p + q
  k <- min(p, q)
  chosen <- utils::combn(n, k)
  block <- max(1, floor(2^22 / n))
  starts <- seq(1, ncol(chosen), by = block)
  unlist(lapply(starts, function(first) {
    columns <- first:min(first + block - 1, ncol(chosen))
    indicated_statistics(indicator_matrix(chosen[, columns, drop = FALSE], n), g, k, n - k)
  }))
}

# How many of the statistics `splits` are at least t. Statistics within the rounding of a sum of
# as many terms as there are gaps count as equal to t.
count_at_least <- function(t, splits, g) {
  tolerance <- t * max(length(g$gaps), 16) * .Machine$double.eps
  sum(splits >= t - tolerance)
}

exact_p_value <- function(t, g, p, q) {
  count_at_least(t, enumerated_statistics(g, p, q), g) / choose(p + q, p)
}

# (1 + #{T* >= t}) / (B + 1) over B random splits, drawn in blocks of about 2^22 cells.
permutation_p_value <- function(t, g, p, q, B) {
  n <- p + q
  block <- max(1, floor(2^22 / n))
  extreme <- 0
  for (start in seq(0, B - 1, by = block)) {
    splits <- indicated_statistics(random_splits(n, p, min(block, B - start)), g, p, q)
    extreme <- extreme + count_at_least(t, splits, g)
  }
  (1 + extreme) / (B + 1)
}

# Cumulative sums down each column of an integer matrix, by one pass over the whole matrix.
column_cumsums <- function(m) {
  rows <- nrow(m)
  sums <- matrix(cumsum(as.vector(m)), rows)
  if (ncol(m) > 1) sums[, -1] <- sums[, -1] - rep(sums[rows, -ncol(m)], each = rows)
  sums
}

# Three moments describe the distribution of T over splits unless the term of one gap carries
# much of its variance on its own: an outlier, a tail of a heavy-tailed sample, or data with few
# distinct values, where T over splits is lumpy. Beyond this share "auto" draws random splits.
lumpy_share <- 0.1

gamma_unreliable <- function(sums) sums$top_share > lumpy_share
