# The share of splits reaching T summed over the splits' lattice paths, and the rows that take it.

exact_share <- function(x, y) {
  call_exact_count(x, y) / choose(length(x) + length(y), length(x))
}

test_that("the share over paths is within 1.5 % of exact counts on smooth designs", {
  # a table of designs: balanced and not, an outlier, ties (values rounded to 0.1), skewed, t
  designs <- list(
    normal = function() list(rnorm(12) + runif(1, 0, 2), rnorm(10)),
    outlier = function() list(c(8, rnorm(9)) + runif(1, 0, 1.5), rnorm(12)),
    rounded = function() list(round(rnorm(12) + runif(1, 0, 1.5), 1), round(rnorm(12), 1)),
    skewed = function() list(rexp(5) + runif(1, 0, 2), rexp(18)),
    t3 = function() list(rt(11, 3) + runif(1, 0, 2), rt(11, 3))
  )
  set.seed(31)
  for (name in names(designs)) {
    errors <- c()
    for (i in 1:12) {
      s <- designs[[name]]()
      exact <- exact_share(s[[1]], s[[2]])
      path <- path_tail_share(s[[1]], s[[2]], 32, 512)
      expect_true(path$resolved)
      if (exact >= 1e-3) errors <- c(errors, abs(path$share / exact - 1))
    }
    expect_true(length(errors) >= 6, label = name)
    expect_lt(max(errors), if (name == "rounded") 0.04 else 0.015)
  }
})

test_that("on fixed pooled values the share falls as T grows, and a T beyond the grid gets its bound", {
  set.seed(32)
  x <- rnorm(12)
  y <- rnorm(11)
  means <- seq(0, 6, by = 0.05)
  shares <- vapply(means, function(m) path_tail_share(x, y, 32, 512, m)$share, 0)
  expect_true(all(diff(shares) <= 1e-12 * shares[-1]))
  expect_equal(shares[[1]], 1, tolerance = 1e-12)
  expect_lt(shares[[length(shares)]], 1e-3)
  # the same split's share with a grid too short for T: the share at the grid's end, at least
  # that of T and at most that of every T within the grid
  observed <- path_tail_share(x + 1, y, 32, 512)
  short <- path_tail_share(x + 1, y, 32, 40)
  expect_true(observed$resolved)
  expect_false(short$resolved)
  expect_gte(short$share, observed$share)
  expect_equal(short$share, path_tail_share(x + 1, y, 32, 512, 38 / 32)$share, tolerance = 1e-12)
  # no positive finite mean: no share
  expect_true(is.nan(path_tail_share(c(1, 1), c(1, 1, 1), 32, 512)$share))
})

test_that("rows take the share over paths where the single test draws, within 1.5 % of exact counts", {
  # each row a split of the same pooled values, so that the rows walk T over one design
  set.seed(33)
  pooled <- rnorm(22)
  splits <- rbind(t(replicate(150, sample(22))), order(pooled), order(-pooled))
  x <- t(apply(splits, 1, function(s) pooled[s[1:12]]))
  y <- t(apply(splits, 1, function(s) pooled[s[13:22]]))
  rows <- teststat_test_rows(x, y, seed = 1)
  exact <- vapply(seq_len(nrow(x)), function(i) exact_share(x[i, ], y[i, ]), 0)
  paths <- rows$method == "paths"
  expect_true(sum(paths) >= 100)
  expect_true(any(exact[paths] < 1e-2))
  expect_lt(max(abs(rows$p.value[paths] / exact[paths] - 1)), 0.015)
  # where the share puts a few splits beyond T, the count of as many nodes, exactly
  expect_true(all(rows$method[!paths] == "tail"))
  expect_true(all(exact[!paths] * choose(22, 12) <= auto_limit("quick_count_budget")))
  expect_identical(rows$p.value[!paths], exact[!paths])
  expect_true(any(!paths))
  # the p-value falls as T grows, across the switch
  walk <- order(rows$statistic)
  expect_true(all(diff(rows$p.value[walk]) <= 1e-12 * rows$p.value[walk][-1]))
  # no random draw, so no seed is drawn from R's generator
  set.seed(34)
  before <- .Random.seed
  teststat_test_rows(x[paths, ], y[paths, ])
  expect_identical(.Random.seed, before)
})

test_that("rows with a dominating gap, few splits or few distinct values do not take the share over paths", {
  set.seed(35)
  cases <- list(
    lumpy = list(x = c(rnorm(10), 50), y = rnorm(30)),
    few_splits = list(x = rnorm(3), y = rnorm(14)),
    few_values = list(x = rpois(12, 2), y = rpois(10, 2))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    row <- teststat_test_rows(rbind(case$x), rbind(case$y), seed = 2)
    expect_true(row$method %in% c("permutation", "tail", "chisq-gamma", "gamma", "exact"),
                label = name)
    expect_false(row$method == "paths", label = name)
  }
  # the outlier's gap carries most of the variance: the row draws, to the 1000th split reaching T
  row <- teststat_test_rows(rbind(cases$lumpy$x), rbind(cases$lumpy$y), seed = 2)
  expect_identical(row$method, "permutation")
  set.seed(36)
  single <- teststat_test(cases$lumpy$x, cases$lumpy$y)
  expect_match(single$method, "drawn until 1000")
  expect_lt(abs(row$p.value / single$p.value - 1), 0.15)
})

test_that("a single test sums the share on the grid that reaches T, extrapolated from two grids where the states are many", {
  # below the refined law's switch: the tail methods' place, taken by the share over paths
  grid_share <- function(x, y, bins) {
    share <- path_tail_share(x, y, bins, floor(2^26 / ((length(x) + 1) * (length(y) + 1))))
    expect_true(share$resolved)
    share$share
  }
  cases <- list(function() list(x = rnorm(40), y = rnorm(40) + 1.4),
                function() list(x = rexp(200), y = rexp(200) * 1.6))
  for (i in seq_along(cases)) {
    set.seed(60 + i)
    s <- cases[[i]]()
    r <- teststat_test(s$x, s$y)
    expect_match(r$method, "share over the lattice paths", fixed = TRUE)
    expect_lt(r$p.value, 1e-5)
    states <- (length(s$x) + 1) * (length(s$y) + 1)
    finer <- auto_limit("test_path_extrapolated_bins")
    expected <- if (states > auto_limit("test_path_extrapolated_states")) {
      (4 * grid_share(s$x, s$y, finer) - grid_share(s$x, s$y, finer / 2)) / 3
    } else {
      grid_share(s$x, s$y, auto_limit("path_bins_per_mean"))
    }
    expect_identical(r$p.value, expected)
    # the two grids of an extrapolated share may run side by side: the same on one thread
    old <- options(sorvane.threads = 1L)
    expect_identical(teststat_test(s$x, s$y)$p.value, r$p.value)
    options(old)
    # within 2.5 % of the share extrapolated from grids of 48 and 96 points
    reference <- (4 * grid_share(s$x, s$y, 96) - grid_share(s$x, s$y, 48)) / 3
    expect_lt(abs(r$p.value / reference - 1), 0.025)
  }
})

test_that("a row whose grid falls short of T takes the single test's grid", {
  # 50 + 50 values far apart: beyond the row's 2^18 cells (about 3 means of T at 2601 states),
  # within a single test's; the row takes the share on the single test's grid, to the bit,
  # where it would otherwise count, estimate or draw
  set.seed(70)
  x <- rnorm(50)
  y <- rnorm(50, 1.2)
  states <- 51 * 51
  row_bins <- floor(auto_limit("path_cells") / states)
  expect_false(path_tail_share(x, y, auto_limit("path_bins_per_mean"), row_bins)$resolved)
  single <- teststat_test(x, y)
  expect_match(single$method, "share over the lattice paths", fixed = TRUE)
  row <- teststat_test_rows(matrix(x, 1), matrix(y, 1))
  expect_identical(row$method, "paths")
  expect_identical(row$p.value, single$p.value)
})
