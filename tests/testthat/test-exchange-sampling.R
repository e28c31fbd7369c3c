# The tail estimate by importance sampling over exchanges from the observed split
# (src/exchange_sampling.cpp) against exact counts, closed forms and its own standard error.
call_exchange_estimate <- function(x, y, budget, target, least, deep_target = target) {
  .Call("_Sorvane_ExchangeTailEstimate", x, y, as.double(budget), as.double(target),
        as.double(deep_target), as.double(least), PACKAGE = "Sorvane")
}

exact_log_p <- function(x, y) {
  counted <- tail_split_count(x, y, 1e8)
  stopifnot(counted$finished)
  counted$log_count - lchoose(length(x) + length(y), length(x))
}

test_that("`exchange_tail_estimate()` is within its standard error of exact p-values at every level", {
  skip_if_quick()
  # shifted samples with exact p from 2e-2 down to 1e-14: equal and unequal sizes, ties, counts
  # and two values
  designs <- list(
    list(p = 30, q = 30, draw = rnorm, shift = 3),
    list(p = 20, q = 27, draw = function(k) round(rnorm(k), 1), shift = 1.8),
    list(p = 25, q = 25, draw = function(k) rpois(k, 3), shift = 2),
    list(p = 25, q = 25, draw = function(k) rpois(k, 3), shift = 3),
    list(p = 40, q = 40, draw = function(k) rbinom(k, 1, 0.3), shift = 0.3),
    list(p = 40, q = 40, draw = function(k) rbinom(k, 1, 0.3), shift = 0.6)
  )
  z <- numeric(0)
  for (d in designs) {
    set.seed(round(100 * d$shift) + d$p)
    x <- d$draw(d$p) + d$shift
    if (d$p == 40) x <- rbinom(40, 1, 0.3 + d$shift)
    y <- d$draw(d$q)
    truth <- exact_log_p(x, y)
    set.seed(1)
    e <- exchange_tail_estimate(x, y, 2^26, 0.03, 1e4)
    label <- sprintf("%d + %d shifted by %g, exact p %.3g", d$p, d$q, d$shift, exp(truth))
    expect_lte(e$relative_se, 0.03, label = label)
    # the error of the estimate relative to its standard error
    z <- c(z, expm1(e$log_p - truth) / e$relative_se)
    expect_lt(abs(z[[length(z)]]), 4.5, label = label)
  }
  expect_gt(min(z), -4.5)
  # no systematic error: the mean of the standardised errors is within 4.5 / sqrt(6)
  expect_lt(abs(mean(z)), 4.5 / sqrt(length(z)))
})

test_that("the standard error of `exchange_tail_estimate()` is as large as the spread of its estimates", {
  # 20 + 27 normal values rounded to 0.1, shifted by 2 (exact p 2.0e-7, part of the tail near
  # the mirror image of the observed split): the weights are heavy-tailed, and a run that has
  # not drawn the heavy ones is low with a small sample variance. With the sample variance
  # alone, these 60 runs were spread 1.40 times their standard errors, the squared standardised
  # errors averaged 3.1, and 5 runs lay more than 3 standard errors below p (none above).
  set.seed(901)
  x <- round(rnorm(20), 1) + 2
  y <- round(rnorm(27), 1)
  truth <- exp(exact_log_p(x, y))
  runs <- vapply(1:60, function(seed) {
    set.seed(seed)
    e <- exchange_tail_estimate(x, y, 2^26, 0.03, 1e4, deep_target = 0.07)
    c(e$p, e$p * e$relative_se)
  }, numeric(2))
  z <- (runs[1, ] - truth) / runs[2, ]
  expect_lt(sd(runs[1, ]) / sqrt(mean(runs[2, ]^2)), 1.2)
  expect_lt(mean(z^2), 1.5)
  expect_lte(sum(abs(z) > 3), 2)
  # no systematic error beyond what the runs' own spread allows
  expect_lt(abs(mean(runs[1, ]) / truth - 1), 3 * sd(runs[1, ]) / truth / sqrt(60))
})

test_that("`exchange_tail_estimate()` gives the exact share where only the observed split and its mirror image reach T", {
  for (d in list(list(x = 1:30, y = 101:130, log_p = log(2) - lchoose(60, 30)),
                 list(x = 1:12, y = 101:116, log_p = -lchoose(28, 12)),
                 list(x = 1:4, y = 101:1000, log_p = -lchoose(904, 4)))) {
    set.seed(2)
    e <- exchange_tail_estimate(d$x, d$y, 2^20, 0.03, 1e3)
    expect_equal(e$log_p, d$log_p, tolerance = 1e-12)
    expect_identical(e$hits, 0)
    expect_identical(e$relative_se, Inf)
  }
})

test_that("`exchange_tail_estimate()` finds the tail far from the observed split", {
  # a pooled sample symmetric about 0, x its smallest values: only the observed split and the
  # one of the largest values, p exchanges away, reach T, so p = 2 / choose(N, p); draws of
  # exchanges from the observed split alone seldom reach the second (errors up to 30 %)
  for (d in list(c(8, 40), c(6, 60), c(12, 30))) {
    n <- sum(d)
    set.seed(1)
    half <- sort(rexp(n / 2))
    z <- c(-rev(half), half)
    x <- z[seq_len(d[[1]])]
    y <- z[-seq_len(d[[1]])]
    expect_identical(tail_split_count(x, y, 1e8)$count, 2)
    set.seed(1)
    e <- exchange_tail_estimate(x, y, 2^24, 0.03, 1e4)
    label <- sprintf("%d + %d", d[[1]], d[[2]])
    expect_lte(e$relative_se, 0.1, label = label)
    expect_lt(abs(e$p * choose(n, d[[1]]) / 2 - 1), 0.15, label = label)
  }
})

test_that("`exchange_tail_estimate()` on two values is within its standard error of the hypergeometric tail", {
  # T depends on the count of x among the zeros alone; the tail of that count is exact
  two_values_log_p <- function(x, y) {
    p <- length(x)
    n <- p + length(y)
    zeros <- sum(c(x, y) == 0)
    a <- max(0, zeros - length(y)):min(p, zeros)
    excess <- abs(as.double(n) * a - as.double(p) * zeros)
    at_least <- excess >= abs(as.double(n) * sum(x == 0) - as.double(p) * zeros)
    w <- lchoose(zeros, a[at_least]) + lchoose(n - zeros, p - a[at_least]) - lchoose(n, p)
    max(w) + log(sum(exp(w - max(w))))
  }
  set.seed(11)
  # up to 1e5 + 1e5 values, where a split is drawn as two hypergeometric counts
  for (size in c(50, 300, 2000, 1e5)) {
    x <- rbinom(size, 1, 0.3)
    y <- rbinom(size + 3, 1, 0.3 + 3 * sqrt(0.21 / size))
    truth <- two_values_log_p(x, y)
    e <- exchange_tail_estimate(x, y, 2^24, 0.03, 1e4)
    expect_lt(abs(expm1(e$log_p - truth)), 4.5 * e$relative_se, label = paste(size))
    expect_lte(e$relative_se, 0.1, label = paste(size))
  }
})

test_that("`exchange_tail_estimate()` stops at its budget, is reproducible and takes 8 draws of R's generator", {
  set.seed(3)
  x <- rnorm(40) + 1
  y <- rnorm(50)
  # a target it cannot reach: the draws stop at the budget of cells (about 90 + 2 m per split)
  e <- exchange_tail_estimate(x, y, 1e6, 1e-6, 100)
  expect_lte(e$draws, 1e6 / 90 + 1)
  expect_gt(e$draws, 1e6 / (4 * 90 + 2 * 40))
  set.seed(5)
  first <- call_exchange_estimate(x, y, 1e6, 0.05, 100)
  after <- runif(1)
  set.seed(5)
  expect_identical(call_exchange_estimate(x, y, 1e6, 0.05, 100), first)
  set.seed(5)
  invisible(runif(8))
  expect_identical(runif(1), after)
  # at least `least` draws, and T at its smallest gets p = 1 from every draw
  expect_gte(exchange_tail_estimate(x, y, 1e9, 0.5, 5000)$draws, 5000)
  flat <- exchange_tail_estimate(c(1, 2, 3), c(1, 2, 3), 1e6, 0.01, 100)
  expect_equal(flat$p, 1, tolerance = 1e-12)
  # a sample of one value: m = 1 only, and x = 1 has the T of x = 5
  one <- exchange_tail_estimate(5, c(1, 2, 3, 4), 1e6, 0.01, 100)
  expect_equal(one$p, 0.4, tolerance = 0.05)
})

test_that("the tail routines refuse NaN, Inf and empty samples with the package's error", {
  for (d in list(list(x = numeric(0), y = c(1, 2)), list(x = c(NaN, 1), y = c(2, 3)),
                 list(x = c(Inf, 1), y = c(-Inf, 3)), list(x = 1, y = numeric(0)))) {
    expect_error(call_exchange_estimate(d$x, d$y, 1e5, 0.05, 100),
                 class = "sorvane_error_argument")
  }
  expect_error(.Call("_Sorvane_KSampleTailCount", c(NaN, 1, 2), c(1L, 1L, 1L), 1e4,
                     PACKAGE = "Sorvane"), "`values` must hold finite values only; element 1 is NaN.",
               fixed = TRUE, class = "sorvane_error_argument")
  expect_error(.Call("_Sorvane_KSampleTailCount", c(Inf, 1, -Inf, 2), c(2L, 2L), 1e4,
                     PACKAGE = "Sorvane"), "element 1 is Inf", class = "sorvane_error_argument")
})

test_that("\"auto\" estimates over exchanges where that fits its budget, and keeps the fitted law beyond", {
  # 70 + 2000 exponential values, more states than a single test's share over paths takes:
  # no chi-squared term fits, draws would cost too much, the tail count does not finish, and the
  # estimate is taken, within 3 standard errors of random splits (1e5 of them: 8.65e-3)
  set.seed(6)
  x <- rexp(70) + 1 / 3
  y <- rexp(2000)
  expect_gt((length(x) + 1) * (length(y) + 1), auto_limit("test_path_states"))
  expect_false(tail_split_count(x, y, tail_count_budget)$finished)
  set.seed(1)
  r <- teststat_test(x, y)
  expect_match(r$method, "importance sampling over", fixed = TRUE)
  expect_lt(r$p.value.se, 0.1 * r$p.value)
  expect_lt(abs(r$p.value - 8.65e-3), 3 * sqrt(r$p.value.se^2 + 8.65e-3 / 1e5))
  # 10^4 + 10^4 distinct values: 10^4 splits of them would spend more than its budget, so the
  # fitted law is kept, with R's random-number stream left alone
  set.seed(2)
  x <- rnorm(1e4)
  y <- rnorm(1e4, 0.2)
  state <- .Random.seed
  large <- teststat_test(x, y)
  expect_match(large$method, "chi-squared term", fixed = TRUE)
  expect_lt(large$p.value, 1e-4)
  expect_identical(.Random.seed, state)
  # beyond tail_most_values, counts with few distinct values get the fitted law, which was
  # within 1 % of 2e5 random splits (9.13e-3, SE 2.3 %) where the estimate took 0.2 s to come
  # within 5 %
  set.seed(3)
  x <- rpois(2e4, 3)
  y <- rpois(2e4, 3.05)
  expect_gt(length(x) + length(y), auto_limit("tail_most_values"))
  counts <- teststat_test(x, y)
  expect_match(counts$method, "chi-squared term", fixed = TRUE)
  expect_lt(abs(counts$p.value / 9.13e-3 - 1), 0.05)
})

test_that("\"auto\" keeps no rough estimate below the fitted law's p-value", {
  skip_if_quick()
  # 80 + 2000 normal values shifted by 0.5: more states than a single test's share takes, and
  # the estimate over exchanges is rough and far too low (1e-17 to 1e-19, relative SE 40 to
  # 130 %), where the share on a finer grid than "auto" takes gives 2.3e-6 and the fitted law
  # 1.2e-6
  set.seed(30)
  x <- rnorm(80)
  y <- rnorm(2000, 0.5)
  set.seed(1)
  rough <- exchange_tail_estimate(x, y, 2^26, 0.03, 1e4, 0.07)
  expect_gt(rough$relative_se, auto_limit("exchange_most_se"))
  law <- teststat_test(x, y, method = "gamma")
  expect_lt(rough$p, 1e-6 * law$p.value)
  set.seed(1)
  r <- teststat_test(x, y)
  expect_false(grepl("importance sampling", r$method, fixed = TRUE))
  expect_gte(r$p.value, law$p.value / 2)
})

test_that("\"auto\" estimates again where the estimate is imprecise, and keeps it over what only bounds p", {
  skip_if_quick()
  # 10 + 1000 exponential values, the smaller shifted by 3: the share over the paths of their
  # 11011 states agrees with 40 estimates over exchanges with several seeds, which averaged
  # 4.1e-12 with standard errors of 5 to 43 % (the first of them 73 %: one heavy weight), where
  # none of the random draws to their budget reach T (their p-value would be 1 / 66445)
  set.seed(6)
  x <- rexp(10) + 3
  y <- rexp(1000)
  state <- .Random.seed
  r <- teststat_test(x, y)
  expect_match(r$method, "share over the lattice paths", fixed = TRUE)
  expect_identical(.Random.seed, state)
  expect_lt(abs(log(r$p.value / 4.1e-12)), log(1.5))
  # 20 + 2000: draws would be costly; an estimate with a standard error of 50 to 60 % is kept
  # over the fitted law, whose p-value there is 10^8 times smaller
  set.seed(7)
  x <- rexp(20) + 3
  y <- rexp(2000)
  set.seed(1)
  r <- teststat_test(x, y)
  expect_match(r$method, "importance sampling over", fixed = TRUE)
  expect_lte(r$p.value.se, r$p.value)
  expect_gt(r$p.value, 1e4 * teststat_test(x, y, method = "gamma")$p.value)
})
