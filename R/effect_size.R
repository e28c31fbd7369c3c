# The test's effect size: the distance that T measures, on the data scale, and a bootstrap
# interval of it.

# The estimate of a test over samples of sizes `sizes` with statistic `statistic`. Two samples:
# the integral of (F_x - F_y)^2 dt, T without its factor pq/(p+q). k samples: the size-weighted
# mean of the samples' integrals of (F_i - H)^2 dt, with H the pooled distribution function,
# which is T_k / N.
effect_estimate <- function(statistic, sizes) {
  # in doubles: the product of two sizes overflows R's integers from about 46341 each
  sizes <- as.double(sizes)
  if (length(sizes) == 2L) {
    p <- sizes[[1L]]
    q <- sizes[[2L]]
    return(c(distance = statistic * ((p + q) / (p * q))))
  }
  c("mean distance" = statistic / sum(sizes))
}

# The effect size of checked samples, computed anew (for the bootstrap's resamples).
samples_estimate <- function(samples) {
  sums <- samples_pass(samples)
  effect_estimate(sums$statistic * sums$scale, lengths(samples))
}

# `result` with the bootstrap percentile interval of its estimate at level `level` from `B`
# resamples: each sample resampled with replacement within itself, by R's generator, so that
# set.seed() fixes the interval.
with_conf_int <- function(result, samples, B, level) {
  draws <- vapply(seq_len(B), function(b) {
    samples_estimate(lapply(samples, function(s) s[sample.int(length(s), replace = TRUE)]))
  }, numeric(1))
  alpha <- (1 - level) / 2
  result$conf.int <- structure(stats::quantile(draws, c(alpha, 1 - alpha), names = FALSE),
                               conf.level = level)
  result
}

# A confidence level: a single number strictly between 0 and 1.
check_conf_level <- function(x, call) {
  if (missing(x)) abort_missing("conf.level", call)
  if (!is_single_finite(x) || x <= 0 || x >= 1) {
    sorvane_abort(sprintf("`conf.level` must be a single number between 0 and 1, not %s.",
                          describe_value(x)), call)
  }
  as.double(x)
}

# The level of the interval that `conf.int = TRUE` asks for, or NULL for none.
check_interval <- function(conf.int, conf.level, call) {
  conf.int <- check_flag(conf.int, "conf.int", call)
  conf.level <- check_conf_level(conf.level, call)
  if (conf.int) conf.level
}
