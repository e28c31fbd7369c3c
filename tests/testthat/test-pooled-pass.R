# The compiled pooled pass against the R version: T and the moments of both nulls.
expect_same_sums <- function(got, expected, label) {
  expect_identical(got$scale, expected$scale, label = label)
  expect_equal(got$statistic, expected$statistic, tolerance = 1e-12, label = label)
  for (null in c("permutation", "resampling")) {
    mean <- expected[[null]][["mean"]]
    expect_equal(got[[null]][["mean"]], mean, tolerance = 1e-12, label = label)
    # a central moment that vanishes on paper is rounding in both: it is compared on the scale
    # of the mean's powers
    scale <- abs(mean)^(2:3)
    expect_true(all(abs(got[[null]][-1] - expected[[null]][-1]) <= 1e-12 * pmax(scale, 1e-300)),
                label = paste(label, null))
  }
  # the share of one gap in a variance that is rounding (every split equal) is rounding too
  m <- expected$permutation
  if (m[["variance"]] > constant_split_tolerance * .Machine$double.eps * m[["mean"]]^2) {
    expect_equal(got$top_share, expected$top_share, tolerance = 1e-10, label = label)
  }
}

test_that("the compiled pooled pass gives the R version's statistic and moments", {
  cases <- c(pass_cases, random_pass_cases(n_cases(60), 31), random_pass_cases(n_cases(10), 32, 400))
  for (case in cases) {
    expect_same_sums(pooled_pass(case$x, case$y), r_version_sums(case$x, case$y), deparse1(case))
  }
  skip_if_quick()
  set.seed(33)
  x <- rnorm(3e4)
  y <- rexp(2e4)
  expect_same_sums(pooled_pass(x, y), r_version_sums(x, y), "more than one block of gaps")
})

test_that("gamma p-values are the R version's", {
  for (case in c(pass_cases, random_pass_cases(n_cases(60), 34, 60))) {
    expected <- r_version_sums(case$x, case$y)
    splits <- choose(length(case$x) + length(case$y), length(case$x))
    # T at its smallest over splits (every split counts) gets 1
    smallest <- expected$statistic <= expected$permutation[["mean"]] &&
      every_split_at_least(case$x, case$y)
    expect_equal(teststat_test(case$x, case$y, method = "gamma")$p.value,
                 if (smallest) 1 else with(as.list(expected$permutation),
                      gamma_p_value(expected$statistic, mean, variance, third, splits)),
                 tolerance = 1e-12, label = deparse1(case))
  }
})

test_that("the statistic and the null moments come from the compiled pass", {
  for (case in pass_cases[-14]) {
    expected <- r_version_sums(case$x, case$y)
    expect_equal(teststat_statistic(case$x, case$y), expected$statistic * expected$scale,
                 tolerance = 1e-12)
    expect_equal(teststat_null_moments(case$x, case$y, null = "resampling")[["expectation"]],
                 expected$resampling[["mean"]] * expected$scale, tolerance = 1e-12)
  }
})

test_that("the sorted pooled sample orders every double, signed zeros and subnormals included", {
  x <- c(-0, 5e-324, -5e-324, 2, -2, 0, 1e-310)
  y <- c(0, -1e-310, 3, -0)
  expect_same_sums(pooled_pass(x, y), r_version_sums(x, y), "signed zeros and subnormals")
  # more values than the comparison sort takes, with many ties
  set.seed(35)
  x <- round(rnorm(3000), 1)
  y <- c(-round(rnorm(2000), 1), -0)
  expect_same_sums(pooled_pass(x, y), r_version_sums(x, y), "radix sort with ties")
  # keys that agree in all but their lowest digits, in one run of 1500 in each sample (beyond the
  # comparison sort) among keys whose every digit varies (the tied block at -1 adds nothing to T,
  # so the run's order decides it)
  cluster <- 1 + sample(3000) * 2^-40
  x <- c(rep(-1, 100), cluster[1:1500])
  y <- c(rep(-1, 100), cluster[1501:3000])
  expect_same_sums(pooled_pass(x, y), r_version_sums(x, y), "a run of keys equal in their top digits")
  expect_gt(pooled_pass(x, y)$statistic, 0)
})
