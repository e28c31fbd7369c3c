# The R versions of the laws fitted to the moments of T over splits (src/fitted_laws.cpp has
# the compiled ones the test takes): their tails, in logs where they underflow, never below the
# observed split's share, and the rules that every p-value keeps. The oracles of the tests, and
# of tools/gamma-accuracy.R and tools/tail-accuracy.R, which source this file.

# A variance over splits at most this many machine epsilons times the squared mean is rounding:
# every split then has the same statistic. A true variance of one gap's term is never that small
# (it is 0 or at least of the order of 1 / N^2 times the squared mean).
constant_split_tolerance <- 64

# The smallest p-value a result shows; below it, only `log.p.value` carries the p-value. The
# smallest normal double, not the smallest subnormal, which keeps a single significant bit.
smallest_p_value <- .Machine$double.xmin

# Where a tail probability is below this, it is formed in logs.
underflow_p <- 1e-300

# A p-value and its natural log, c(p = , log = ).
with_log <- function(p, log_p = log(p)) c(p = p, log = log_p)

# The p-value, never below the share of the observed split itself among the `count` equally
# likely ones (`log_count` its log; `count` may be Inf).
floored_tail <- function(tail_p, count, log_count) {
  if (tail_p[["log"]] >= -log_count) return(tail_p)
  with_log(if (is.finite(count)) 1 / count else exp(-log_count), -log_count)
}

# Whether T is at its smallest over splits, so that every split counts: T = 0, or T at most the
# mean and `least()` (NULL: none) says so.
at_smallest_statistic <- function(t, mu, least) {
  t == 0 || (!is.null(least) && t <= mu && least())
}

# The gamma p-value and its log from the mean, variance and central third moment over all
# splits, never below the observed split's share. Single values: a small test spends most of
# its time in R calls, and this takes few.
gamma_tail <- function(t, mu, variance, third, count, log_count = log(count)) {
  if (variance <= constant_split_tolerance * .Machine$double.eps * mu * mu) return(with_log(1))
  p <- pearson3_upper_tail(t, mu, variance, third)
  log_p <- if (p >= underflow_p) log(p) else pearson3_log_upper_tail(t, mu, variance, third)
  floored_tail(with_log(p, log_p), count, log_count)
}

gamma_p_value <- function(t, mu, variance, third, splits, log_count = log(splits)) {
  max(gamma_tail(t, mu, variance, third, splits, log_count)[["p"]], smallest_p_value)
}

# The p-value and its log of the law of a chi^2_v + S + G (v = degrees, a shift S and a gamma G)
# with the four moments over splits or assignments, never below the share of the observed one,
# formed in logs where the tail underflows; NULL where no such law has them (the fourth cumulant
# at or below that of the three-moment gamma, as in small pooled samples, or T more skewed than
# the law allows) or where every split has the same statistic, so that the caller takes another
# method.
chisq_gamma_tail <- function(t, moments, fourth, count, log_count, degrees = 1) {
  mu <- moments[["mean"]]
  variance <- moments[["variance"]]
  if (variance <= constant_split_tolerance * .Machine$double.eps * mu * mu) return(NULL)
  p <- .Call("_Sorvane_ChisqGammaUpperTail", t, mu, variance, moments[["third"]], fourth,
             as.double(degrees), PACKAGE = "Sorvane")
  if (is.na(p)) return(NULL)
  log_p <- if (p >= underflow_p) log(p) else {
    .Call("_Sorvane_ChisqGammaLogUpperTail", t, mu, variance, moments[["third"]], fourth,
          as.double(degrees), PACKAGE = "Sorvane")
  }
  floored_tail(with_log(p, log_p), count, log_count)
}

# P(T* >= t) for the Pearson type III distribution with the given mean, variance and central
# third moment.
pearson3_upper_tail <- function(t, mu, variance, third) {
  pearson3_tail(t, mu, variance, third, FALSE)
}

# Its log, from the log tails of R's distribution functions, which do not underflow.
pearson3_log_upper_tail <- function(t, mu, variance, third) {
  pearson3_tail(t, mu, variance, third, TRUE)
}

pearson3_tail <- function(t, mu, variance, third, log_p) {
  if (!(variance > 0)) return(if (t > mu) (if (log_p) -Inf else 0) else (if (log_p) 0 else 1))
  sigma <- sqrt(variance)
  skew <- third / (variance * sigma)
  if (skew == 0) return(stats::pnorm(t, mu, sigma, lower.tail = FALSE, log.p = log_p))
  shape <- 4 / skew^2
  scale <- sigma * abs(skew) / 2
  shift <- mu - 2 * sigma / skew
  if (skew > 0) {
    stats::pgamma(max(t - shift, 0) / scale, shape, lower.tail = FALSE, log.p = log_p)
  } else {
    # the mirror image, bounded above by the shift
    stats::pgamma(max(shift - t, 0) / scale, shape, lower.tail = TRUE, log.p = log_p)
  }
}
