# Random splits that know their precision: the Monte Carlo standard error of every random p-value,
# and the sequential draws of "auto".

# An outlier beside 10 + 30 normal values: "auto" draws random splits (one gap dominates), fewer
# than 100 of 9999 reach T, the tail count does not finish within its budget, and the tail is
# estimated over exchanges; the exact p-value, 3.45e-4, is the tail count's with a larger budget.
# 9999 splits resolve it to about 50 %.
outlier_case <- function() {
  set.seed(1)
  x <- rnorm(30)
  list(x = c(x[1:10] + 1, 50), y = rnorm(30))
}

# The same outlier without the shift: p is large, and "auto" stops at the 100th split reaching T.
outlier_null_case <- function() {
  set.seed(1)
  x <- rnorm(30)
  list(x = c(x[1:10], 50), y = rnorm(30))
}

test_that("every path reports the standard error of its p-value, NA where it involves no chance", {
  set.seed(5)
  x <- rnorm(40)
  y <- rnorm(35, 0.7)
  exact_paths <- list(teststat_test(x, y), teststat_test(x, y, method = "gamma"),
                      teststat_test(x[1:6], y[1:5]), teststat_test(1:30, 101:130),
                      teststat_test(list(x[1:4], y[1:4], x[5:8])),
                      teststat_test(list(x, y, x + 1), method = "gamma"))
  for (r in exact_paths) {
    expect_identical(r$p.value.se, NA_real_, label = r$method)
    expect_false(any(grepl("Monte Carlo", capture.output(print(r)))), label = r$method)
  }
  set.seed(6)
  random_paths <- list(teststat_test(x, y, B = 199), teststat_test(x, y, method = "permutation"),
                       teststat_test(list(x, y, x + 1), B = 500),
                       teststat_test(outlier_null_case()$x, outlier_null_case()$y))
  for (r in random_paths) {
    draws <- as.numeric(gsub(",", "", sub(".*\\(([0-9,]+) random.*", "\\1", r$method)))
    expect_equal(r$p.value.se, sqrt(r$p.value * (1 - r$p.value) / draws), tolerance = 1e-15,
                 label = r$method)
    expect_output(print(r), sprintf("Monte Carlo standard error of the p-value: %s",
                                    format(r$p.value.se, digits = 2)), fixed = TRUE)
  }
  # the estimate over exchanges reports its own standard error
  r <- teststat_test(outlier_case()$x, outlier_case()$y)
  expect_match(r$method, "importance sampling over", fixed = TRUE)
  expect_gt(r$p.value.se, 0)
  expect_lt(r$p.value.se, 0.25 * r$p.value)
  expect_output(print(r), "Monte Carlo standard error of the p-value", fixed = TRUE)
  # still an htest for the functions that take one
  expect_identical(class(random_paths[[1]]), c("sorvane_htest", "htest"))
  expect_snapshot(print(random_paths[[1]]))
})

test_that("a B given means exactly B draws, whatever their p-value", {
  case <- outlier_case()
  for (B in c(1, 2500, 9999)) {
    set.seed(21)
    r <- teststat_test(case$x, case$y, B = B)
    set.seed(21)
    count <- call_random_count(case$x, case$y, as.integer(B))
    expect_identical(r$p.value, (1 + count) / (B + 1))
    expect_match(r$method, sprintf("(%s random split%s)", format_count(B), if (B > 1) "s" else ""),
                 fixed = TRUE)
  }
  set.seed(22)
  k <- teststat_test(list(case$x, case$y, case$y + 0.1), method = "permutation", B = 700)
  expect_match(k$method, "(700 random assignments)", fixed = TRUE)
})

test_that("\"auto\" draws on to the 1000th split reaching T, else turns to the tail methods", {
  # p large: Besag and Clifford's p-value 1000 / draws, on the walk that first stopped at the
  # 100th
  case <- outlier_null_case()
  set.seed(23)
  r <- teststat_test(case$x, case$y)
  expect_match(r$method, "random splits, drawn until 1000 had a statistic at least T")
  draws <- as.numeric(gsub(",", "", sub(".*\\(([0-9,]+) random.*", "\\1", r$method)))
  expect_identical(r$p.value, 1000 / draws)
  expect_lt(r$p.value.se / r$p.value, 0.033)
  set.seed(23)
  first <- sequential_draws(case$x, case$y, sequential_stop)
  expect_identical(first[[1]], sequential_stop)
  expect_lt(first[[2]], draws)
  # a row draws as far, from its own stream
  row <- teststat_test_rows(rbind(case$x), rbind(case$y), seed = 1)
  expect_identical(row$method, "permutation")
  expect_lt(abs(row$p.value / r$p.value - 1), 0.15)
  # p small: fewer than 100 of 9999 draws reach T, the tail count does not finish, and the
  # estimate over exchanges is within four of its standard errors of the exact p-value
  case <- outlier_case()
  counted <- tail_split_count(case$x, case$y, 2^22)
  expect_false(tail_split_count(case$x, case$y, tail_count_budget)$finished)
  expect_true(counted$finished)
  exact <- counted$count / choose(41, 11)
  set.seed(24)
  r <- teststat_test(case$x, case$y)
  expect_match(r$method, "importance sampling over", fixed = TRUE)
  expect_lt(abs(r$p.value - exact), 4 * r$p.value.se)
  expect_lt(abs(r$p.value / exact - 1), 0.1)
  set.seed(24)
  expect_identical(teststat_test(case$x, case$y), r)
  # k samples: an outlier among 5 + 5 + 6 values; fewer than 100 random assignments reach T,
  # and the tail count gives the exact p-value of the enumeration of 2,018,016 assignments
  set.seed(1)
  samples <- list(c(rnorm(4) + 2.5, 30), rnorm(5), rnorm(6))
  exact <- call_k_sample_exact(unlist(samples), c(5L, 5L, 6L)) / count_assignments(c(5, 5, 6))
  set.seed(24)
  k <- teststat_test(samples)
  expect_match(k$method, "exact tail count over all 2,018,016 assignments", fixed = TRUE)
  expect_equal(k$p.value, exact, tolerance = 1e-14)
  # where the count does not finish within its budget either, 30 values or more sum the share
  # over their paths in place of draws on to their budget (745,654 here, for a bound 4.5 times
  # too large): within 1 % of the exact count of a large budget (1,663,518 assignments,
  # p = 3.0e-7). One gap's term carries more than the tenth of the variance over assignments
  # at which k samples take the share before any draw
  set.seed(5)
  shifted <- list(rnorm(10), rnorm(10), rnorm(10) + 2.5)
  expect_gt(k_sample_pass(unlist(shifted), lengths(shifted))$top_share, lumpy_share)
  set.seed(24)
  k <- teststat_test(shifted)
  expect_match(k$method, "share over the lattice paths of all 5,550,996,791,340 assignments",
               fixed = TRUE)
  counted <- k_sample_tail_count(unlist(shifted), lengths(shifted), 1e8)
  expect_true(counted$finished)
  expect_lt(abs(k$p.value / (counted$count / count_assignments(c(10, 10, 10))) - 1), 0.01)
})

test_that("with few splits, draws on from a first stop at or above 0.02 stay at or above it", {
  # 13 + 13 values with an outlier, 10,400,600 splits: below 0.02 at the 100th draw reaching T
  # the tail count replaces the draws (at most 0.02), so the longer walk from above it keeps
  # 0.02 where its own 1000 / draws falls below
  set.seed(11)
  x <- c(rnorm(12), 8)
  y <- rnorm(13) + 0.985
  set.seed(2)
  first <- sequential_draws(x, y, sequential_stop)
  expect_gte(sequential_stop / first[[2]], 0.02)
  set.seed(2)
  drawn <- auto_random_draws(x, y)
  expect_lt(precise_stop / drawn[[2]], 0.02)
  set.seed(2)
  r <- teststat_test(x, y)
  expect_match(r$method, sprintf("(%s random splits, drawn until 1000", format_count(drawn[[2]])),
               fixed = TRUE)
  expect_identical(r$p.value, 0.02)
  set.seed(2)
  counted <- teststat_test(x, y + 0.05)
  expect_match(counted$method, "exact tail count", fixed = TRUE)
  expect_lt(counted$p.value, 0.02)
})

test_that("the sequential draws stop at their budget, fixed by the design before drawing", {
  expect_identical(sequential_most(9999, 60), floor(2^26 / 60))
  # draws that cost more than the budget at B = 9999 are not extended
  expect_identical(sequential_most(9999, 1e5), 9999)
  expect_identical(sequential_most(9999, 1), 2^26)
  # where the budget ends the draws, the p-value is the ordinary one of all drawn
  expect_identical(auto_random_p_value(c(40, 5e5)), 41 / (5e5 + 1))
  expect_match(random_draws_label(taken_labels[["permutation"]], 5e5, 2, 100, "splits"), "500,000 random splits, as many as")
  # separated samples of two values: every split at least T is drawn as rarely as 1 / 6, and the
  # routine stops exactly at the 100th after its first `least`
  set.seed(25)
  s <- .Call("_Sorvane_SequentialSplitCount", c(1, 2), c(3, 4), 10L, 1e6L, 100, PACKAGE = "Sorvane")
  expect_identical(s[[1]], 100)
  expect_gt(s[[2]], 100)
  set.seed(25)
  expect_identical(call_random_count(c(1, 2), c(3, 4), as.integer(s[[2]])), 100)
})

test_that("the sequential p-value is valid: P(p <= a) <= a under the null, exactly", {
  # With continuous statistics, u = P(T* >= T) is uniform under the null and the draws are
  # Bernoulli(u); integrating over u, each outcome of the rule has an exact probability: B draws
  # with the h-th reaching T at draw L h / (L (L + 1)), and the budget M drawn with c < h
  # reaching T 1 / (M + 1). Small numbers, the rule of "auto" (sequential from the first draw,
  # p = h / L or (1 + c) / (M + 1)).
  most <- 300
  h <- 5
  outcomes <- rbind(
    cbind(count = h, draws = h:most, prob = h / ((h:most) * ((h + 1):(most + 1)))),
    cbind(count = 0:(h - 1), draws = most, prob = 1 / (most + 1)))
  expect_equal(sum(outcomes[, "prob"]), 1, tolerance = 1e-14)
  p <- ifelse(outcomes[, "count"] >= h, outcomes[, "count"] / outcomes[, "draws"],
              (1 + outcomes[, "count"]) / (outcomes[, "draws"] + 1))
  for (a in sort(unique(c(p, seq(0.001, 1, by = 0.001))))) {
    expect_lte(sum(outcomes[p <= a, "prob"]), a + 1e-12, label = sprintf("P(p <= %g)", a))
  }
  # and exact at the values it takes
  for (a in unique(p)) expect_equal(sum(outcomes[p <= a, "prob"]), a, tolerance = 1e-12)
})

test_that("the sequential p-value falls as T grows, on the same draws", {
  # splits of one pooled sample: the observed one, it with a few values exchanged, and random
  # ones, so that the draws stop at the 100th reaching T and at the budget
  case <- outlier_case()
  pooled <- c(case$x, case$y)
  set.seed(26)
  splits <- c(list(1:11), lapply(1:6, function(m) c(sample(11, 11 - m), 11 + sample(30, m))),
              replicate(8, sample(41, 11), simplify = FALSE))
  t <- vapply(splits, function(i) teststat_statistic(pooled[i], pooled[-i]), 0)
  drawn <- lapply(splits[order(t)], function(i) {
    set.seed(27)
    .Call("_Sorvane_SequentialSplitCount", pooled[i], pooled[-i], 0L, 300000L, sequential_stop,
          PACKAGE = "Sorvane")
  })
  p <- vapply(drawn, auto_random_p_value, 0)
  expect_true(all(diff(p) <= 0))
  stops <- vapply(drawn, function(d) if (d[[1]] == 100) "100th" else "budget", "")
  expect_setequal(stops, c("100th", "budget"))
  # the first stop after a few hundred draws where p is large
  expect_lt(min(vapply(drawn, `[[`, 0, 2)), 999)
})

test_that("\"auto\" on random assignments keeps its size", {
  skip_if_quick()
  # three samples of 9 normal values, too few for the share over paths, where "auto" draws
  # random assignments in nearly every data set, and draws on beyond 9999 in those with p below
  # 0.01
  set.seed(2027)
  reps <- 2000
  got <- replicate(reps, {
    r <- teststat_test(list(rnorm(9), rnorm(9), rnorm(9)))
    c(p = r$p.value, random = !is.na(r$p.value.se))
  })
  expect_gt(mean(got["random", ]), 0.9)
  for (level in c(0.01, 0.05, 0.1)) {
    expect_lt(mean(got["p", ] <= level), level + 3 * sqrt(level * (1 - level) / reps),
              label = sprintf("size at %g", level))
    expect_gt(mean(got["p", ] <= level), level - 3 * sqrt(level * (1 - level) / reps),
              label = sprintf("size at %g", level))
  }
})

test_that("on fixed pooled values the p-value of \"auto\" falls as T grows, across its paths and within the errors of its estimates", {
  skip_on_cran()
  # splits of one pooled sample of 10 + 100 exponential values, from the one with the 10 largest
  # values in x to ones that exchange up to 8 of them: the exact tail count, the estimate over
  # exchanges and random splits, each after the same seed
  set.seed(3)
  z <- c(rexp(10), rexp(100))
  top <- order(z, decreasing = TRUE)[1:10]
  splits <- c(list(top), lapply(rep(c(2, 3, 4, 5, 6, 8), each = 4), function(k) {
    ix <- top
    ix[sample(10, k)] <- sample(setdiff(1:110, top), k)
    ix
  }))
  got <- lapply(splits, function(ix) {
    set.seed(99)
    teststat_test(z[ix], z[-ix])
  })
  t <- vapply(got, function(r) r$statistic[["T"]], 0)
  o <- order(t)
  log_p <- vapply(got, `[[`, 0, "log.p.value")[o]
  # an estimate's relative standard error is that of its log; the exact counts have none, and
  # estimates of statistics a hair apart may swap within their errors, but no further
  log_se <- vapply(got, function(r) r$p.value.se / r$p.value, 0)[o]
  log_se[is.na(log_se)] <- 0
  room <- 3 * sqrt(head(log_se, -1)^2 + tail(log_se, -1)^2)
  expect_true(all(diff(log_p) <= room))
  expect_lt(mean(diff(log_p) > 0), 0.1)
  paths <- vapply(got, `[[`, "", "method")
  for (path in c("exact tail count", "share over the lattice paths")) {
    expect_true(any(grepl(path, paths, fixed = TRUE)), label = path)
  }
})
