# The effect size of the test: the distance that T measures, and its bootstrap interval.

# The distance as a mean of absolute differences over pairs of values (pairs of a value with
# itself included): E|X - Y| - (E|X - X'| + E|Y - Y'|) / 2.
mean_abs <- function(a, b) mean(abs(outer(a, b, "-")))
energy_distance <- function(a, b) mean_abs(a, b) - (mean_abs(a, a) + mean_abs(b, b)) / 2

test_that("the estimate is the integrated squared ECDF difference, in the data's units", {
  set.seed(5)
  cases <- list(
    normal = list(rnorm(7), rnorm(9, 1)),
    ties = list(c(1, 1, 2, 3, 3), c(2, 2, 2, 5)),
    one_value = list(4, c(1, 2, 6, 8)),
    unbalanced = list(rexp(3), rexp(200))
  )
  for (samples in cases) {
    x <- samples[[1]]
    y <- samples[[2]]
    r <- teststat_test(x, y)
    expect_named(r$estimate, "distance")
    expect_equal(r$estimate[["distance"]], energy_distance(x, y), tolerance = 1e-12)
    p <- length(x)
    q <- length(y)
    expect_equal(r$estimate[["distance"]], r$statistic[["T"]] * (p + q) / (p * q),
                 tolerance = 1e-14)
    # every method and form of the call gives the same estimate; it scales with the data
    expect_identical(teststat_test(x, y, method = "gamma")$estimate, r$estimate)
    expect_identical(teststat_test(list(x, y))$estimate, r$estimate)
    expect_equal(teststat_test(1000 * x, 1000 * y)$estimate, 1000 * r$estimate,
                 tolerance = 1e-12)
  }
  expect_identical(teststat_test(c(1, 2, 3), c(3, 2, 1))$estimate, c(distance = 0))
  # sizes whose product overflows R's integers
  set.seed(27)
  x <- rnorm(50000)
  y <- rnorm(50000, 0.1)
  r <- expect_no_warning(teststat_test(x, y, method = "gamma"))
  expect_equal(r$estimate[["distance"]], r$statistic[["T"]] * 1e5 / 2.5e9, tolerance = 1e-14)
})

test_that("the k-sample estimate is the size-weighted mean distance to the pooled sample", {
  set.seed(6)
  samples <- list(a = rnorm(6), b = rnorm(4, 1), c = runif(8))
  pooled <- unlist(samples)
  r <- teststat_test(samples)
  expect_named(r$estimate, "mean distance")
  weighted <- sum(vapply(samples, function(s) length(s) * energy_distance(s, pooled), 0))
  expect_equal(r$estimate[["mean distance"]], weighted / length(pooled), tolerance = 1e-12)
  expect_equal(r$estimate[["mean distance"]], r$statistic[["T"]] / length(pooled),
               tolerance = 1e-14)
})

test_that("`conf.int = TRUE` adds a bootstrap percentile interval, reproducible with set.seed()", {
  set.seed(7)
  x <- rnorm(15)
  y <- rnorm(12, 1.5)
  set.seed(8)
  r <- teststat_test(x, y, conf.int = TRUE, conf.level = 0.9, method = "gamma")
  expect_identical(attr(r$conf.int, "conf.level"), 0.9)
  expect_lt(r$conf.int[[1]], r$estimate)
  expect_gt(r$conf.int[[2]], r$estimate)
  # the interval is that of B resamples within samples, by R's generator
  set.seed(8)
  draws <- replicate(9999, energy_distance(sample(x, replace = TRUE), sample(y, replace = TRUE)))
  expect_equal(as.vector(r$conf.int), unname(quantile(draws, c(0.05, 0.95))), tolerance = 1e-12)
  # the interval leaves the test as it is
  expect_identical(r$p.value, teststat_test(x, y, method = "gamma")$p.value)
  expect_null(teststat_test(x, y)$conf.int)
  set.seed(9)
  k <- teststat_test(list(x, y, x + 1), conf.int = TRUE, B = 199)
  set.seed(9)
  expect_identical(teststat_test(list(x, y, x + 1), conf.int = TRUE, B = 199)$conf.int, k$conf.int)
  expect_length(k$conf.int, 2)
  # `B` with a method that draws no splits counts the resamples alone
  set.seed(12)
  g <- teststat_test(x, y, method = "gamma", conf.int = TRUE, B = 99)
  expect_identical(g$p.value, r$p.value)
  set.seed(12)
  draws <- replicate(99, energy_distance(sample(x, replace = TRUE), sample(y, replace = TRUE)))
  expect_equal(as.vector(g$conf.int), unname(quantile(draws, c(0.025, 0.975))), tolerance = 1e-12)
})

test_that("the interval covers the population distance at about its level", {
  # the population distance of N(0, 1) and N(1, 1): E|X - Y| - E|X - X'| for normal laws
  delta <- 1
  s <- sqrt(2)
  truth <- (s * sqrt(2 / pi) * exp(-delta^2 / (2 * s^2)) + delta * (1 - 2 * pnorm(-delta / s))) -
    s * sqrt(2 / pi)
  set.seed(10)
  covered <- replicate(200, {
    r <- teststat_test(rnorm(40), rnorm(40, delta), method = "gamma", conf.int = TRUE, B = 499)
    r$conf.int[[1]] <= truth && truth <= r$conf.int[[2]]
  })
  # 95 % intervals of 200 seeded data sets of 40 + 40 values: 184 (0.92) cover the distance,
  # the percentile interval of a distance biased upwards covering somewhat below its level
  expect_gt(mean(covered), 0.8)
  expect_lt(mean(covered), 0.995)
})

test_that("`broom::tidy()` shows the estimate and the interval", {
  skip_if_not_installed("broom")
  set.seed(11)
  r <- teststat_test(rnorm(10), rnorm(10, 2), conf.int = TRUE, B = 199)
  tidy <- broom::tidy(r)
  expect_identical(unname(tidy$estimate), r$estimate[["distance"]])
  expect_identical(c(tidy$conf.low, tidy$conf.high), as.vector(r$conf.int))
  expect_identical(tidy$p.value, r$p.value)
})

test_that("the interval's arguments are checked", {
  expect_error_snapshots({
    teststat_test(1:5, 6:10, conf.int = NA)
    teststat_test(1:5, 6:10, conf.int = TRUE, conf.level = 95)
    teststat_test(list(1:5, 6:10, 2:4), conf.level = c(0.9, 0.95))
  })
})
