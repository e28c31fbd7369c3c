# The exact tail count by branch and bound (src/tail_count.cpp) against the enumeration of all
# splits, closed forms, and the smallest statistic over splits.
exact_split_count <- function(x, y) .Call(`_Sorvane_ExactSplitCount`, x, y)

test_that("`tail_split_count()` gives the enumeration's count on every design, ties included", {
  set.seed(28)
  draws <- list(normal = function(k) rnorm(k), poisson = function(k) rpois(k, 2),
                binary = function(k) rbinom(k, 1, 0.3), rounded = function(k) round(rexp(k), 1),
                outliers = function(k) sample(c(0, 1, 5, 100), k, TRUE),
                cauchy = function(k) rcauchy(k))
  designs <- c(
    lapply(seq_len(n_cases(600)), function(i) {
      draw <- draws[[i %% length(draws) + 1]]
      shift <- if (i %% 3 == 0) rexp(1) else 0
      list(x = draw(sample(9, 1)), y = draw(sample(9, 1)) + shift)
    }),
    pass_cases[-c(13, 14)],
    # sums of integers and mirror images: many splits equal T from other sums
    list(list(x = c(1, 2, 2, 3, 5, 8), y = c(8, 5, 3, 2, 2, 1, 4)),
         list(x = c(0.1, 0.2, 0.3, 0.7), y = c(0.4, 0.5, 0.6, 0.8, 0.9)),
         list(x = 1:6, y = 7:12), list(x = 100, y = 1:40), list(x = c(1:5, 1:5), y = 1:5))
  )
  for (d in designs) {
    counted <- tail_split_count(d$x, d$y, 1e7)
    expect_true(counted$finished, label = deparse1(d))
    expect_identical(counted$count, exact_split_count(d$x, d$y), label = deparse1(d))
    expect_equal(counted$log_count, log(counted$count), tolerance = 1e-12, label = deparse1(d))
  }
  # and the R version's enumeration, on larger unbalanced designs too
  for (d in random_pass_cases(n_cases(30), 7, 12)) {
    counted <- tail_split_count(d$x, d$y, 1e7)
    expect_identical(counted$count / choose(length(d$x) + length(d$y), length(d$x)),
                     r_version_exact_p_value(d$x, d$y), label = deparse1(d))
  }
})

test_that("`tail_split_count()` matches closed forms: separated samples and two values", {
  # separated samples: the observed split alone, and with equal sizes its mirror image
  separated <- list(list(x = 1:30, y = 101:130, count = 2),
                    list(x = 1:12, y = 101:116, count = 1),
                    list(x = 1:14, y = 101:114, count = 2),
                    list(x = 1:3, y = 101:300, count = 1))
  for (d in separated) {
    counted <- tail_split_count(d$x, d$y, 1e6)
    expect_true(counted$finished)
    expect_identical(counted$count, d$count)
  }
  # two distinct values: T depends on the count a of x among the zeros alone, hypergeometric
  two_values <- function(x, y) {
    p <- length(x)
    n <- p + length(y)
    zeros <- sum(c(x, y) == 0)
    a <- 0:min(p, zeros)
    a <- a[p - a <= n - zeros]
    excess <- abs(n * a - p * zeros)
    at_least <- excess >= abs(n * sum(x == 0) - p * zeros)
    w <- lchoose(zeros, a[at_least]) + lchoose(n - zeros, p - a[at_least])
    max(w) + log(sum(exp(w - max(w))))
  }
  set.seed(3)
  for (size in c(40, 400, 20000)) {
    for (shift in c(0, 0.02, 0.1)) {
      x <- rbinom(size, 1, 0.3)
      y <- rbinom(size + 7, 1, 0.3 + shift)
      counted <- tail_split_count(x, y, 1e6)
      expect_true(counted$finished)
      expect_equal(counted$log_count, two_values(x, y), tolerance = 1e-10)
    }
  }
})

test_that("`tail_split_count()` stops at its budget and says so", {
  set.seed(7)
  x <- rnorm(30, 1)
  y <- rnorm(30)
  expect_false(tail_split_count(x, y, 1000)$finished)
  expect_lte(tail_split_count(x, y, 1000)$nodes, 1000)
  # a table of bounds beyond the budget is not even begun
  expect_identical(tail_split_count(rnorm(100), rnorm(100), 1000)$nodes, 0)
  expect_false(tail_split_count(rnorm(100), rnorm(100), 1000)$finished)
})

test_that("`every_split_at_least()` says whether T is at its smallest over splits", {
  set.seed(5)
  cases <- c(lapply(seq_len(n_cases(300)), function(i) {
    list(x = sample(0:4, sample(6, 1), TRUE), y = sample(0:4, sample(6, 1), TRUE))
  }), random_pass_cases(n_cases(100), 11, 7), pass_cases[-c(13, 14)])
  smallest <- 0
  for (d in cases) {
    all_count <- exact_split_count(d$x, d$y) == choose(length(d$x) + length(d$y), length(d$x))
    expect_identical(every_split_at_least(d$x, d$y), all_count, label = deparse1(d))
    smallest <- smallest + all_count
  }
  # the cases hold both answers, also in the shorter runs of the quick tests
  expect_gt(smallest, 0)
  expect_lt(smallest, length(cases))
})

test_that("with few splits \"auto\" counts the tail exactly below 1e-2", {
  # 14 + 14 values (40,116,600 splits, too many to enumerate): the refined law's p-value is
  # below 1e-2 (seed 1, seed 9) or random draws stop at p < 2e-2 (seed 7); every one is counted
  cases <- list(c(seed = 1, shift = 1.2), c(seed = 9, shift = 1.6), c(seed = 7, shift = 1.2))
  for (case in cases) {
    set.seed(case[["seed"]])
    x <- round(rnorm(14) + case[["shift"]], 2)
    y <- round(rnorm(14), 2)
    r <- teststat_test(x, y)
    expect_match(r$method, "exact tail count", fixed = TRUE)
    expect_equal(r$p.value, exact_split_count(x, y) / choose(28, 14), tolerance = 1e-12,
                 label = deparse1(case))
  }
})

test_that("\"auto\" counts with a larger budget where the first count and the estimate fall short", {
  # 50 + 150 Poisson counts, exact p 1e-6 and 6e-15: the count needs 9.5e6 and 1.2e6 nodes,
  # beyond the first budget; the estimate there was off by up to 27 % and random draws to their
  # budget gave 3e-6 for 6e-15
  for (case in list(c(seed = 14002, shift = 1), c(seed = 14005, shift = 2))) {
    set.seed(case[["seed"]])
    x <- rpois(50, 2) + case[["shift"]]
    y <- rpois(150, 2)
    expect_false(tail_split_count(x, y, 2^19)$finished)
    exact <- tail_split_count(x, y, 1e8)
    set.seed(1)
    r <- teststat_test(x, y)
    expect_match(r$method, "exact tail count", fixed = TRUE)
    expect_equal(r$log.p.value, exact$log_count - lchoose(200, 50), tolerance = 1e-12,
                 label = deparse1(case))
  }
})

test_that("on few splits the p-value of \"auto\" falls as T grows across the switches near 1e-2", {
  skip_on_cran()
  # random splits of one pooled sample of 14 + 14 values, with p-values from 1e-3 to 0.1: the
  # refined law, random draws (on the same draws) and the exact count, each capped at the level
  # of the switch that led to it
  set.seed(7)
  z <- round(c(rnorm(14) + 1.2, rnorm(14)), 2)
  splits <- c(list(1:14), lapply(1:60, function(i) {
    ix <- 1:14
    k <- sample(1:5, 1)
    ix[sample(14, k)] <- sample(15:28, k)
    ix
  }))
  got <- lapply(splits, function(ix) {
    set.seed(99)
    teststat_test(z[ix], z[-ix])
  })
  t <- vapply(got, function(r) r$statistic[["T"]], 0)
  p <- vapply(got, `[[`, 0, "p.value")
  keep <- p > 1e-3 & p < 0.1
  log_p <- log(p[keep][order(t[keep])])
  expect_true(all(diff(log_p) <= 1e-12))
  paths <- vapply(got[keep], `[[`, "", "method")
  expect_true(any(grepl("exact tail count", paths, fixed = TRUE)))
  expect_true(any(!grepl("exact tail count", paths, fixed = TRUE)))
})
