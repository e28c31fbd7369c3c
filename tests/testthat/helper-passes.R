# The R versions of the test's passes, from the oracles of helper-pooled.R, in the shapes of the
# compiled routines' results.
r_version_sums <- function(x, y) {
  pooled <- pooled_sample(x, y)
  c(pooled_sums(pooled), scale = pooled$scale)
}

r_version_exact_p_value <- function(x, y) {
  pooled <- pooled_sample(x, y)
  g <- positive_gaps(pooled)
  exact_p_value(split_statistics(g$gaps, g$from_x, g$at, length(x), length(y)), g, length(x), length(y))
}

# The count of B random splits at least as extreme, on the splits the compiled pass draws from
# the same state of R's generator (the sampler's raw draws: the smaller sample's positions), with
# the statistic of each split by the R version.
r_version_random_count <- function(x, y, B) {
  pooled <- pooled_sample(x, y)
  g <- positive_gaps(pooled)
  n <- pooled$n
  k <- min(length(x), length(y))
  t <- split_statistics(g$gaps, g$from_x, g$at, length(x), length(y))
  splits <- call_sampler_splits(n, k, B)
  count <- 0
  for (b in seq_len(B)) {
    chosen <- cumsum(seq_len(n) %in% splits[, b])
    count <- count + count_at_least(t, split_statistics(g$gaps, chosen[g$at], g$at, k, n - k), g)
  }
  count
}

# Pooled samples for the differential tests: ties within and between the samples, p = 1, q = 1,
# fewer than six values, outliers at either end, the extremes of scale, gaps that overflow a
# double, and every split equal.
pass_cases <- list(
  list(x = c(1, 1, 2, 5, 5), y = c(1, 2, 3)),
  list(x = c(0, 0, 1), y = c(3, 4, 4, 6, 7)),
  list(x = c(0.1, 0.7), y = c(0.3, 0.5)),
  list(x = 3, y = c(-1, 0, 8, 2.5, 4)),
  list(x = c(2.5, 1, 7, 3, 3, 4), y = 6),
  list(x = 0, y = 1),
  list(x = c(1, 2), y = c(3, 5, 4)),
  list(x = c(2, 2, 2), y = c(2, 2)),
  list(x = c(0.4, 1.1, 0.2, 0.9, 50), y = c(0.3, 0.8, 1.5, 0.6, 1.2, 0.1)),
  list(x = c(-80, 0.4, 1.1, 0.2), y = c(0.3, 0.8, 1.5, 0.6, 1.2, 0.1, 2)),
  list(x = 1e-300 * c(1, 2, 3, 7.5), y = 1e-300 * c(4, 5, 6.25, 9, 11)),
  list(x = 1e300 * c(1, 2, 3, 7.5), y = 1e300 * c(4, 5, 6.25, 9, 11)),
  list(x = c(-1e308, 1e308), y = 1e308),
  list(x = c(-1e308, 1e308, 0, 5e307), y = c(-3e307, 1e308, 0)),
  list(x = c(rep(0, 9), 1), y = rep(0, 10)),
  list(x = c(3, 1, 4, 1, 5, 9, 2, 6), y = c(5, 3, 5, 8, 9, 7, 9))
)

# `n` seeded random cases of small sizes, continuous and discrete.
random_pass_cases <- function(n, seed, max_size = 9) {
  set.seed(seed)
  lapply(seq_len(n), function(i) {
    p <- sample(max_size, 1)
    q <- sample(max_size, 1)
    draw <- switch(i %% 3 + 1, function(k) rnorm(k), function(k) rpois(k, 2), function(k) rcauchy(k))
    list(x = draw(p), y = draw(q))
  })
}
