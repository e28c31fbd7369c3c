test_that("`teststat_statistic()` is the integral of the squared ECDF difference", {
  cases <- list(
    list(x = c(0.1, 0.5, 0.9), y = c(0.4, 1.2)),
    list(x = c(1, 1, 2, 5), y = c(1, 2, 2, 3, 5, 5)),
    list(x = 3, y = c(-1, 0, 8)),
    list(x = c(2, 4), y = c(4, 2))
  )
  for (case in cases) {
    expect_equal(teststat_statistic(case$x, case$y), defined_statistic(case$x, case$y),
                 tolerance = 1e-14)
  }
})

test_that("`teststat_statistic()` stays exact where counts overflow R's integers", {
  # F_x - F_y is 1 / n on half of each unit step and 0 elsewhere: T = 1 / 4
  n <- 1e5
  expect_equal(teststat_statistic(1:n, 1:n + 0.5), 0.25, tolerance = 1e-12)
})

test_that("the test returns an htest with T, its p-value and the null moments", {
  x <- c(0.2, 1.4, 0.9, 2.6)
  y <- c(1.1, 3.0, 2.2)
  r <- teststat_test(x, y)
  expect_s3_class(r, "htest")
  expect_equal(r$statistic, c(T = teststat_statistic(x, y)), tolerance = 1e-14)
  expect_identical(r$moments, teststat_null_moments(x, y))
  expect_identical(r$data.name, "x and y")
  expect_match(r$method, "exact, over all 35 splits")
  expect_snapshot(print(r))
})

test_that("the exact p-value is the share of all splits with a statistic at least T", {
  cases <- list(
    list(x = c(0.2, 1.4, 0.9, 2.6), y = c(1.1, 3.0, 2.2)),
    list(x = c(1, 1, 2, 5, 5), y = c(1, 2, 3)),
    list(x = c(0, 0, 1), y = c(3, 4, 4, 6, 7)),
    list(x = 1, y = c(2, 3)),
    list(x = c(2, 5), y = 1)
  )
  for (case in cases) {
    pooled <- c(case$x, case$y)
    p <- length(case$x)
    t <- defined_statistic(case$x, case$y)
    splits <- apply(utils::combn(length(pooled), p), 2, function(i) {
      defined_statistic(pooled[i], pooled[-i])
    })
    expected <- mean(splits >= t - 1e-12)
    expect_equal(teststat_test(case$x, case$y, method = "exact")$p.value, expected)
  }
})

test_that("the exact method enumerates very unbalanced samples", {
  # 2001 splits of one value against 2000: the share of values at least as far out
  set.seed(4)
  y <- rnorm(2000)
  r <- teststat_test(10, y, method = "exact")
  expect_identical(r$p.value, 1 / 2001)
  expect_match(teststat_test(0, y)$method, "exact, over all 2,001 splits")
})

test_that("the permutation p-value is within Monte Carlo error of the exact one", {
  set.seed(11)
  x <- rnorm(7)
  y <- rnorm(6, 0.7)
  exact <- teststat_test(x, y, method = "exact")$p.value
  b <- 4000
  set.seed(12)
  perm <- teststat_test(x, y, method = "permutation", B = b)
  expect_lt(abs(perm$p.value - exact), 4 * sqrt(exact * (1 - exact) / b))
  set.seed(12)
  expect_identical(teststat_test(x, y, method = "permutation", B = b)$p.value, perm$p.value)
  # drawn in more than one block of splits
  set.seed(13)
  big <- teststat_test(rnorm(300), rnorm(200), method = "permutation", B = 20000)
  expect_true(big$p.value >= 1 / 20001 && big$p.value <= 1)
})

test_that("a split that repeats T, up to rounding, counts as at least as extreme", {
  # every split of these samples into 1 + 1 has the same statistic
  expect_identical(teststat_test(0.1, 0.3, method = "exact")$p.value, 1)
  set.seed(1)
  expect_identical(teststat_test(0.1, 0.3, method = "permutation", B = 99)$p.value, 1)
  # mirrored splits of symmetric values give the same T from other sums
  x <- c(0.1, 0.7)
  y <- c(0.3, 0.5)
  expect_identical(teststat_test(x, y, method = "exact")$p.value,
                   teststat_test(rev(y), rev(x), method = "exact")$p.value)
})

test_that("the gamma p-value is the Pearson type III upper tail of the moments over splits", {
  set.seed(5)
  x <- rnorm(30)
  y <- rnorm(25, 0.3)
  r <- teststat_test(x, y, method = "gamma")
  m <- r$moments
  expect_identical(m, teststat_null_moments(x, y))
  sigma <- sqrt(m[["variance"]])
  mu3 <- m[["moment3"]] - 3 * m[["expectation"]] * m[["variance"]] - m[["expectation"]]^3
  skew <- mu3 / sigma^3
  shift <- m[["expectation"]] - 2 * sigma / skew
  density <- function(t) stats::dgamma(t - shift, shape = 4 / skew^2, scale = sigma * skew / 2)
  tail <- stats::integrate(density, r$statistic[["T"]], Inf, rel.tol = 1e-10)$value
  expect_equal(r$p.value, tail, tolerance = 1e-7)
})

test_that("the Pearson type III tail handles every sign of the skewness", {
  # a distribution with mean 1, variance 4 and the given skewness
  tail <- function(t, skew) pearson3_upper_tail(t, 1, 4, skew * 8)
  expect_equal(tail(2, 0), stats::pnorm(2, 1, 2, lower.tail = FALSE))
  # negative skewness: the mirror image of the positive case, bounded above by the shift
  expect_equal(tail(1 - 1.5, -0.8), 1 - tail(1 + 1.5, 0.8))
  expect_identical(tail(1 + 2 * 2 / 0.8 + 1, -0.8), 0)
  # below the shift of a positive skewness, and a distribution without spread
  expect_identical(tail(1 - 2 * 2 / 0.8 - 1, 0.8), 1)
  expect_identical(pearson3_upper_tail(0, 0, 0, 0), 1)
})

test_that("the gamma p-value is 1 when every split has the same T, and never below one split's share", {
  # one gap, at the top, between samples of equal size: T = N / (4pq) for every split
  expect_identical(teststat_test(c(rep(0, 49), 1), rep(0, 50), method = "gamma")$p.value, 1)
  expect_identical(teststat_test(0, 1, method = "gamma")$p.value, 1)
  # the variance over these splits is 0 on paper and within the tolerance of 0 in doubles
  m <- teststat_null_moments(c(rep(0, 49), 1), rep(0, 50))
  expect_lte(m[["variance"]], constant_split_tolerance * .Machine$double.eps * m[["expectation"]]^2)
  # 5001 splits, the observed one the most extreme
  set.seed(4)
  y <- rnorm(5000)
  expect_identical(teststat_test(10, y, method = "gamma")$p.value, 1 / 5001)
  expect_identical(teststat_test(10, y)$p.value, 1 / 5001)
})

test_that("`auto` draws random splits where three moments cannot describe T over splits", {
  set.seed(1)
  x <- rnorm(30)
  y <- rnorm(30)
  expect_match(teststat_test(x, y)$method, "gamma")
  # data with few distinct values, and an outlier in an unbalanced design: the tail is counted
  # exactly where the count finishes within its budget (binary data: one count), else random
  # splits are drawn
  binary <- list(x = rbinom(40, 1, 0.3), y = rbinom(50, 1, 0.3))
  expect_match(teststat_test(binary$x, binary$y)$method, "exact tail count over all")
  expect_equal(teststat_test(binary$x, binary$y)$log.p.value,
               tail_split_count(binary$x, binary$y, 1e6)$log_count - lchoose(90, 40),
               tolerance = 1e-12)
  expect_false(tail_split_count(c(x[1:10], 50), y, tail_count_budget)$finished)
  expect_match(teststat_test(c(x[1:10], 50), y)$method, "random splits, drawn until 1000")
  expect_match(teststat_test(c(x[1:10], 50), y, B = 500)$method, "(500 random splits)",
               fixed = TRUE)
  # the draws of the sequential pass, and with B = 9999 the same stream as the permutation
  # method: its first draws
  set.seed(2)
  auto <- teststat_test(c(x[1:10], 50), y)
  set.seed(2)
  drawn <- auto_random_draws(c(x[1:10], 50), y)
  expect_identical(auto$p.value, auto_random_p_value(drawn))
  set.seed(2)
  fixed <- call_random_count(c(x[1:10], 50), y, as.integer(drawn[[2]]))
  expect_identical(fixed, drawn[[1]])
})

test_that("the p-value does not depend on the units of the data", {
  a <- c(1, 2, 3, 7.5)
  b <- c(4, 5, 6.25, 9, 11, 0.5, 2.5)
  expected <- teststat_test(a, b, method = "gamma")$p.value
  for (scale in 10^c(-300, -200, -120, -1, 50, 103, 300)) {
    r <- teststat_test(scale * a, scale * b, method = "gamma")
    expect_equal(r$p.value, expected, tolerance = 1e-12)
    expect_equal(r$statistic[["T"]], scale * teststat_statistic(a, b), tolerance = 1e-14)
  }
})

test_that("gaps beyond the range of doubles are formed without overflow", {
  expect_identical(teststat_statistic(c(-1e308, 1e308), c(-1e308, 1e308)), 0)
  # two of three splits give the gap of 2e308 weight 1 / 6, one gives it 2 / 3
  r <- teststat_test(c(-1e308, 1e308), 1e308)
  expect_equal(r$statistic[["T"]], 1e308 / 3, tolerance = 1e-14)
  expect_identical(r$p.value, 1)
  expect_error(teststat_statistic(c(-1e308, rep(1e308, 50)), c(rep(-1e308, 50), 1e308)),
               class = "sorvane_error_argument", regexp = "beyond the range of double precision")
  expect_error(teststat_test(c(-1e308, rep(1e308, 50)), c(rep(-1e308, 50), 1e308)),
               class = "sorvane_error_argument", regexp = "beyond the range of double precision")
})

test_that("under the null the test rejects at about its level", {
  skip_if_quick()
  set.seed(2026)
  reps <- 2000
  # heavy tails too: the moments over splits keep the gamma method at its level there
  cases <- list(list(p = 6, q = 6, method = "exact", draw = rnorm),
                list(p = 30, q = 20, method = "gamma", draw = rnorm),
                list(p = 10, q = 40, method = "gamma", draw = rnorm),
                list(p = 30, q = 30, method = "gamma", draw = rcauchy))
  for (case in cases) {
    pv <- replicate(reps, teststat_test(case$draw(case$p), case$draw(case$q), method = case$method)$p.value)
    # within four standard errors of 5 %
    expect_lt(abs(mean(pv <= 0.05) - 0.05), 4 * sqrt(0.05 * 0.95 / reps))
  }
})

test_that("`auto` enumerates small samples and approximates larger ones", {
  expect_match(teststat_test(1:12, 13:24)$method, "exact")
  set.seed(1)
  expect_match(teststat_test(rnorm(13), rnorm(13))$method, "gamma")
  # separated samples: the exact tail count finishes at once
  expect_match(teststat_test(1:13, 14:26)$method, "exact tail count")
  expect_match(teststat_test(1:3, 1:60 / 7)$method, "exact")
  # one value against many: few splits, however many cells
  expect_match(teststat_test(3, 1:3000 / 1000)$method, "exact, over all 3,001 splits")
})

test_that("equal pooled values give T = 0 and p-value 1 by every method", {
  for (method in c("gamma", "exact", "permutation")) {
    r <- teststat_test(c(2, 2, 2), c(2, 2), method = method)
    expect_identical(unname(r$statistic), 0)
    expect_identical(r$p.value, 1)
  }
})

test_that("p-values are never 0 nor below the observed split's share, and carry their log", {
  # choose(2000, 1000) is Inf in doubles: the share is formed in logs
  set.seed(2)
  far <- teststat_test(rnorm(1000, 20), rnorm(1000), method = "gamma")
  expect_identical(far$p.value, .Machine$double.xmin)
  expect_gte(far$log.p.value, -lchoose(2000, 1000))
  expect_lt(far$log.p.value, log(.Machine$double.xmin))
  # the log of the refined law's tail, formed in logs, beyond the three-moment gamma's
  set.seed(1)
  refined <- teststat_test(rnorm(1000, 3), rnorm(1000))
  expect_match(refined$method, "chi-squared term")
  expect_identical(refined$p.value, .Machine$double.xmin)
  expect_true(is.finite(refined$log.p.value) && refined$log.p.value < log(.Machine$double.xmin))
  # the floor binds: 5001 splits, the observed one the most extreme; and k samples
  set.seed(4)
  expect_identical(teststat_test(10, rnorm(5000), method = "gamma")$log.p.value, -log(5001))
  three <- teststat_test(list(1:5, 11:15, 101:105), method = "gamma")
  expect_gte(three$log.p.value, -(lfactorial(15) - 3 * lfactorial(5)))
  expect_gt(three$p.value, 0)
  # random splits with a B beyond the splits: never below one split's share either
  expect_equal(floored_tail(with_log(1 / 100), 10, log(10)), with_log(1 / 10), tolerance = 1e-15)
  expect_identical(floored_tail(with_log(1 / 100), Inf, 1e4), with_log(1 / 100))
  # log.p.value is the log of p.value wherever that is a normal double, on every path
  set.seed(5)
  x <- rnorm(40)
  y <- rnorm(35, 0.7)
  for (r in list(teststat_test(x, y), teststat_test(x, y, method = "gamma"),
                 teststat_test(x[1:6], y[1:5]), teststat_test(x, y, B = 199),
                 teststat_test(1:30, 101:130), teststat_test(list(x, y, x + 1)))) {
    expect_equal(r$log.p.value, log(r$p.value), tolerance = 1e-12, label = r$method)
  }
})

test_that("T at its smallest over splits gets p-value 1 by every method", {
  # T = 0 with splits that differ
  for (method in c("auto", "gamma", "permutation")) {
    expect_identical(teststat_test(c(0, 1), c(0, 1), method = method)$p.value, 1)
    expect_identical(teststat_test(list(c(0, 1), c(0, 1), c(0, 1)), method = method)$p.value, 1)
  }
  # interleaved samples: T > 0 but no split has a smaller T
  x <- c(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25)
  y <- x + 1
  expect_gt(teststat_statistic(x, y), 0)
  expect_true(every_split_at_least(x, y))
  expect_identical(teststat_test(x, y, method = "gamma")$p.value, 1)
  expect_identical(teststat_test(x, y)$p.value, 1)
  expect_identical(teststat_test(x, y)$log.p.value, 0)
  # two values exchanged, and the minimum is left: the approximation again
  x[[2]] <- 2
  y[[1]] <- 3
  expect_false(every_split_at_least(x, y))
  expect_lt(tail_split_count(x, y, 1e8)$count, choose(26, 13))
})

test_that("`auto` counts the tail of separated samples exactly", {
  cases <- list(list(x = 1:30, y = 101:130, p = 2 / choose(60, 30)),
                list(x = 1:12, y = 101:116, p = 1 / choose(28, 12)),
                list(x = 1:14, y = 101:114, p = 2 / choose(28, 14)))
  for (case in cases) {
    r <- teststat_test(case$x, case$y)
    expect_match(r$method, "exact tail count")
    expect_equal(r$p.value, case$p, tolerance = 1e-14)
  }
  # a shift of 5 of normal samples, where one gap dominates
  set.seed(7)
  x0 <- rnorm(30)
  y0 <- rnorm(30)
  expect_equal(teststat_test(x0 + 5, y0)$p.value, 2 / choose(60, 30), tolerance = 1e-14)
  # a shift of 4, where the chi-squared term fits but its law's tail is far too heavy
  refined <- chisq_gamma_p_value(teststat_statistic(x0 + 4, y0) / pooled_pass(x0 + 4, y0)$scale,
                                 pooled_pass(x0 + 4, y0)$permutation,
                                 split_fourth_moment(x0 + 4, y0), choose(60, 30))
  expect_lt(refined, refined_count_p)
  shifted <- teststat_test(x0 + 4, y0)
  expect_match(shifted$method, "exact tail count")
  counted <- tail_split_count(x0 + 4, y0, 1e6)
  expect_equal(shifted$log.p.value, counted$log_count - lchoose(60, 30), tolerance = 1e-12)
  expect_gt(refined / shifted$p.value, 100)
  # above the refined law's threshold it is kept
  set.seed(8)
  x <- rnorm(30, 1)
  y <- rnorm(30)
  expect_match(teststat_test(x, y)$method, "chi-squared term")
})

test_that("`teststat_test()` checks its arguments", {
  expect_error_snapshots({
    teststat_test(numeric(0), 1:3)
    teststat_test(1:3, letters)
    teststat_test(c(1, NA), 1:3)
    teststat_test(1:3, 1:3, method = "exac")
    teststat_test(1:3, 1:3, method = c("gamma", "exact"))
    teststat_test(1:3, 1:3, B = 0)
    teststat_test(1:3, 1:3, B = 10.5)
    teststat_test(1:15, 1:15, method = "exact")
  })
  expect_error(teststat_test(1:5, 6:10, method = "permutation", B = 1e16),
               class = "sorvane_error_argument", regexp = "`B` must be at most 2147483647")
  expect_error(teststat_test(1:1e4, 1:1e4, method = "exact"), class = "sorvane_error_argument",
               regexp = "more than 10\\^300 splits")
  set.seed(1)
  expect_match(teststat_test(1:5, 6:10, method = "permutation", B = 1e5)$method,
               "100,000 random splits")
  expect_identical(teststat_test(c(1, NA, 4), c(2, 3), na.rm = TRUE)$p.value,
                   teststat_test(c(1, 4), c(2, 3))$p.value)
})

test_that("with every sample large, `auto` keeps the refined law down to its own switch", {
  large_least <- auto_limit("large_sample_least")
  large_p <- auto_limit("large_samples_count_p")
  expect_lt(large_p, refined_count_p)
  # evenly spread normal samples shifted so that the refined law's p-value falls between the two
  # switches
  refined_between <- function(n, m) {
    x <- stats::qnorm(stats::ppoints(n))
    y <- stats::qnorm(stats::ppoints(m))
    for (shift in seq(0.2, 2, by = 0.005)) {
      r <- teststat_test(x + shift, y, method = "gamma")
      if (r$p.value < refined_count_p / 2) break
    }
    list(x = x + shift, y = y)
  }
  large <- refined_between(large_least, large_least + 10)
  r <- teststat_test(large$x, large$y)
  expect_match(r$method, "chi-squared term")
  expect_gt(r$p.value, large_p)
  expect_lt(r$p.value, refined_count_p)
  # one sample below the least: the tail methods, at most at the switch's level
  small <- refined_between(large_least - 1, large_least + 10)
  s <- teststat_test(small$x, small$y)
  expect_no_match(s$method, "chi-squared term")
  expect_lte(s$p.value, refined_count_p)
})

test_that("samples of more values together than the passes count are refused before any work", {
  # ALTREP sequences, which the checks read without expanding them (8 GB each as doubles)
  half <- 1:2^30
  halves <- as.double(half)
  before <- r_memory_in_use()
  expect_error_snapshots({
    teststat_test(half, half)
    teststat_test(list(a = half, b = half, c = 1))
  })
  # the default call's quick path passes them to the full checks
  calls <- list(quote(teststat_test(halves, halves)), quote(teststat_test(half, halves, method = "gamma")),
                quote(teststat_statistic(half, half)), quote(teststat_test(list(half, 1, half))))
  for (call in calls) {
    cnd <- expect_error(eval(call), class = "sorvane_error_argument", regexp = "at most 2,147,483,647")
    expect_identical(conditionCall(cnd), call)
  }
  expect_lt(r_memory_in_use() - before, 1e6)
})

test_that("the habits of other tests get the package's error with a hint of what to do", {
  set.seed(2)
  x <- rnorm(10)
  weight <- chickwts$weight
  feed <- chickwts$feed
  expect_error_snapshots({
    # one-sided alternatives and ks.test()'s `exact`
    teststat_test(x, x + 1, alternative = "less")
    teststat_test(x, x + 1, exact = TRUE)
    teststat_test(x, x + 1, alternative = "greater", exact = FALSE, paired = TRUE)
    teststat_test(len ~ supp, data = ToothGrowth, alternative = "less")
    # the `x, g` habit of kruskal.test(): columns of one data frame, and vectors
    teststat_test(chickwts$weight, chickwts$feed)
    teststat_test(weight, as.character(feed))
    teststat_test(ToothGrowth$len, chickwts$feed[1:60])
  })
  # groups of another length, or a single string among two numbers, are no such habit
  expect_error(teststat_test(x, factor(c("a", "b"))), class = "sorvane_error_argument",
               regexp = "^`y` must be a numeric vector, not a factor\\.$")
  expect_error(teststat_test(x, c("1", "2")), class = "sorvane_error_argument",
               regexp = "^`y` must be a numeric vector, not a character vector of length 2\\.$")
})

test_that("the method names one random split in the singular", {
  set.seed(1)
  expect_match(teststat_test(1:5, 6:10, method = "permutation", B = 1)$method,
               "(1 random split)", fixed = TRUE)
  expect_match(teststat_test(list(1:5, 6:10, 11:14), method = "permutation", B = 1)$method,
               "(1 random assignment)", fixed = TRUE)
  expect_match(teststat_test(1:5, 6:10, method = "permutation", B = 2)$method,
               "(2 random splits)", fixed = TRUE)
})

test_that("the data name describes samples passed as values instead of deparsing them", {
  set.seed(3)
  r <- do.call(teststat_test, list(rnorm(1e4), rnorm(1e4), method = "gamma"))
  expect_identical(r$data.name, "a numeric vector of length 10000 and a numeric vector of length 10000")
  expect_identical(do.call(teststat_test, list(2, c(1, 3, 4)))$data.name,
                   "2 and a numeric vector of length 3")
  z <- c(1, 3, 4)
  expect_identical(teststat_test(z[-1] + 1, z)$data.name, "z[-1] + 1 and z")
  # columns of a list or data frame: as deparse() writes them, quoted names included
  d <- list(a = 1:3, `b c` = 4:6, `if` = 7:9)
  expect_identical(teststat_test(d$a, d$`b c`)$data.name, "d$a and d$`b c`")
  expect_identical(teststat_test(d$`if`, d[["a"]])$data.name, "d$`if` and d[[\"a\"]]")
  # the names formed without deparse() are those it gives
  calls <- alist(d$a, d$`b c`, d$`if`, xs[[i]], xs[[`j k`]], `x s`[[i]], xs[[TRUE]], xs[[i + 1]])
  for (expr in calls) {
    expect_identical(Sorvane:::sample_name(expr), deparse1(expr), label = deparse1(expr))
  }
})

test_that("counts in the method string have thousands separators, as format() puts them", {
  counts <- c(0, 1, 12, 999, 1000, 9999, 12345, 184756, 1234567, 2^31 - 1, 2^53 - 1, 2^53)
  for (count in counts) {
    expect_identical(Sorvane:::format_count(count),
                     format(count, big.mark = ",", scientific = FALSE, digits = 22))
  }
  expect_identical(Sorvane:::format_count(1e20), "about 1.00e+20")
})

test_that("the default call's quick checks give what the full checks give, and fall back on anything else", {
  set.seed(41)
  x <- rnorm(25)
  y <- rnorm(20, 0.5)
  # method = "auto" by name takes the full checks; the default call its quick path
  full <- teststat_test(x, y, method = "auto", na.rm = FALSE)
  quick <- teststat_test(x, y)
  expect_identical(quick[names(quick) != "data.name"], full[names(full) != "data.name"])
  expect_identical(quick$data.name, "x and y")
  # samples the quick path does not take: each gives the full checks' result or error
  named <- stats::setNames(x, seq_along(x))
  cases <- list(
    list(x = as.integer(round(10 * x)), y = y), list(x = named, y = y),
    list(x = matrix(x), y = y), list(x = c(x, 1e308, 1e308), y = y),
    list(x = as.difftime(x, units = "secs"), y = as.difftime(y, units = "secs")))
  for (case in cases) {
    set.seed(42)
    got <- teststat_test(case$x, case$y)
    set.seed(42)
    expect_identical(got[c("statistic", "p.value", "method")],
                     teststat_test(as.double(case$x), as.double(case$y), method = "auto")[
                       c("statistic", "p.value", "method")], label = deparse1(case$x[1:2]))
  }
  errors <- list(quote(teststat_test(c(x, NA), y)), quote(teststat_test(x, c(y, Inf))),
                 quote(teststat_test(x, numeric(0))), quote(teststat_test(x)),
                 quote(teststat_test(c(x, -Inf, Inf), y)))
  for (call in errors) {
    cnd <- expect_error(eval(call), class = "sorvane_error_argument")
    expect_identical(conditionCall(cnd), call)
  }
})

test_that("a test draws from R's generator only where it draws random splits, eight draws then", {
  set.seed(43)
  x <- rnorm(30)
  y <- rnorm(30)
  state <- .Random.seed
  # fitted laws, the exact method, the tail count of few distinct values, k samples: R's stream
  # is left alone
  invisible(list(teststat_test(x, y), teststat_test(x[1:6], y[1:6]),
                 teststat_test(rep(0:1, c(20, 10)), rep(0:1, c(10, 20))),
                 teststat_test(list(x, y, x + 1), method = "gamma")))
  expect_identical(.Random.seed, state)
  # random splits: eight draws of 32 bits seed the sampler
  teststat_test(x, y, B = 99)
  after <- .Random.seed
  .Random.seed <<- state
  invisible(runif(8))
  expect_identical(.Random.seed, after)
  # a state that cannot be written back is R's error, after the draws
  set.seed(44)
  lockBinding(".Random.seed", globalenv())
  on.exit(unlockBinding(".Random.seed", globalenv()))
  expect_error(teststat_test(x, y, B = 99), "locked binding")
  expect_s3_class(teststat_test(x, y), "sorvane_htest")
})
