# Pooled samples with ties within and between the samples, an outlying gap at either end,
# unbalanced sizes and samples of one value.
null_cases <- list(
  list(x = c(0, 1, 1, 3), y = c(1, 2.5, 3)),
  list(x = c(0.2, 0.5, 0.9, 1.4, 2), y = c(0.3, 0.7)),
  list(x = c(0, 1e6, 3), y = c(1, 2, 2, 2)),
  list(x = c(-1e4, 0, 0.5), y = c(0.25, 1)),
  list(x = 4, y = c(1, 2, 3, 3)),
  list(x = c(2, 2, 5), y = 7)
)

# The moments over all splits, with ties, one or two values against several, the smallest sizes
# (under six pooled values the kernels do not apply and the splits are enumerated) and sizes
# where the variance over splits is 0.
split_cases <- c(null_cases, list(
  list(x = 0, y = 1),
  list(x = c(1, 2), y = c(3, 5, 4)),
  list(x = c(0.5, 3), y = c(1, 1, 2, 8, 9, 9.5)),
  list(x = c(2.5, 1, 7, 3, 3, 4), y = c(0, 2, 9, 1.5, 2.5, 6, 8)),
  list(x = c(0, 0, 0, 1), y = c(0, 0, 0, 0)),
  list(x = c(-3, 0, 0, 0, 0), y = c(0, 0, 0, 0, 5))
))

test_that("the moments over all splits agree with enumeration of every split", {
  for (case in split_cases) {
    expected <- split_moments(case$x, case$y)
    got <- teststat_null_moments(case$x, case$y)
    tolerance <- 1e-10 * expected[["expectation"]]^(1:3)
    expect_true(all(abs(got - expected) <= tolerance), label = deparse(case))
  }
})

test_that("the resampling moments agree with enumeration of all sample pairs", {
  for (case in null_cases) {
    expected <- enumerated_moments(c(case$x, case$y), length(case$x), length(case$y))
    expect_equal(teststat_null_moments(case$x, case$y, null = "resampling"), expected,
                 tolerance = 1e-10)
  }
})

test_that("the mean over splits is N / (N - 1) times the resampling mean", {
  set.seed(7)
  x <- rexp(13)
  y <- rexp(9)
  expect_equal(teststat_null_moments(x, y)[["expectation"]],
               22 / 21 * teststat_null_moments(x, y, null = "resampling")[["expectation"]],
               tolerance = 1e-15)
})

test_that("one gap at either end of ten million values keeps full accuracy", {
  skip_if_quick()
  x <- numeric(3e6)
  y <- c(numeric(7e6 - 1), 1)
  expected <- one_gap_moments(3e6, 7e6)
  for (null in c("permutation", "resampling")) {
    expect_equal(teststat_null_moments(x, y, null = null), expected[[null]], tolerance = 1e-9)
    expect_equal(teststat_null_moments(-x, -y, null = null), expected[[null]], tolerance = 1e-9)
  }
})

test_that("the null moments do not depend on how the gaps are split into blocks", {
  set.seed(3)
  x <- round(rnorm(40), 1)
  y <- round(rnorm(25, 0.5), 1)
  pooled <- pooled_sample(x, y)
  whole <- pooled_sums(pooled)
  for (block in c(1, 2, 7, 64)) {
    expect_equal(pooled_sums(pooled, block = block), whole, tolerance = 1e-13)
  }
})

test_that("the null moments are invariant under shifts and scale with the samples", {
  x <- c(0.3, 1.1, 1.1, 2.4)
  y <- c(0.9, 3.2, 5, 4.1)
  for (null in c("permutation", "resampling")) {
    m <- teststat_null_moments(x, y, null = null)
    expect_equal(teststat_null_moments(3 * x - 7, 3 * y - 7, null = null), m * 3^(1:3),
                 tolerance = 1e-13)
    expect_equal(teststat_null_moments(y, x, null = null), m, tolerance = 1e-13)
  }
})

test_that("moments beyond the range of doubles are Inf or 0; gaps never overflow", {
  a <- c(1, 2, 3, 7.5)
  b <- c(4, 5, 6.25, 9, 11)
  m <- teststat_null_moments(a, b)
  expect_identical(teststat_null_moments(1e300 * a, 1e300 * b)[-1], c(variance = Inf, moment3 = Inf))
  expect_equal(teststat_null_moments(1e300 * a, 1e300 * b)[[1]], 1e300 * m[[1]], tolerance = 1e-14)
  expect_identical(teststat_null_moments(1e-200 * a, 1e-200 * b)[-1], c(variance = 0, moment3 = 0))
  # a gap of 2e308 between two finite values
  huge <- teststat_null_moments(c(-1e308, 1e308), 1e308)
  expect_equal(huge[[1]], 1e308 * teststat_null_moments(c(-1, 1), 1)[[1]], tolerance = 1e-14)
  expect_identical(huge[-1], c(variance = Inf, moment3 = Inf))
})

test_that("a variance that rounding makes negative is 0, and no other moment changes", {
  # an outlier at either end of two samples of equal size: its term is the same in every split,
  # so the variance is 0 up to rounding, and beside the tiny gaps its sum came out at -48 (and
  # -Inf at the largest doubles)
  set.seed(1)
  small <- list(rnorm(20) * 1e-10, rnorm(20) * 1e-10, rnorm(21) * 1e-10)
  cases <- list(
    list(x = c(1e10, small[[1]]), y = c(-1e10, small[[2]])),
    list(x = c(.Machine$double.xmax, small[[1]]), y = c(-.Machine$double.xmax, small[[2]])),
    list(x = list(c(.Machine$double.xmax, small[[1]]), c(-.Machine$double.xmax, small[[2]]),
                  small[[3]]))
  )
  for (case in cases) {
    two <- length(case) == 2
    m <- if (two) teststat_null_moments(case$x, case$y) else teststat_null_moments(case$x)
    sums <- if (two) Sorvane:::pooled_pass(case$x, case$y) else Sorvane:::samples_pass(case$x)
    central <- sums$permutation
    # the summed variance is negative: the case is one the rule applies to
    expect_lt(central[["variance"]], 0)
    expect_identical(m[["variance"]], 0)
    # the other moments are those of the moments as summed
    expect_identical(m[["expectation"]], central[["mean"]] * sums$scale)
    mean <- central[["mean"]]
    third <- central[["third"]] + mean * (3 * central[["variance"]] + mean * mean)
    expect_identical(m[["moment3"]], third * sums$scale^3)
    expect_true(all(m >= 0))
    r <- if (two) teststat_test(case$x, case$y, method = "gamma")
         else teststat_test(case$x, method = "gamma")
    expect_identical(r$moments, m)
    # every split has the same T, up to rounding
    expect_identical(r$p.value, 1)
  }
  expect_identical(unname(teststat_null_moments(cases[[2]]$x, cases[[2]]$y)[c(2, 3)]), c(0, Inf))
})

test_that("the null moments of equal values are 0; missing values need `na.rm`", {
  for (null in c("permutation", "resampling")) {
    expect_identical(teststat_null_moments(c(2, 2), 2, null = null),
                     c(expectation = 0, variance = 0, moment3 = 0))
  }
  expect_equal(teststat_null_moments(c(1, NA, 3), c(2, NaN), na.rm = TRUE),
               teststat_null_moments(c(1, 3), 2))
  expect_error_snapshots({
    teststat_null_moments(c(1, NA), 2)
    teststat_null_moments(numeric(0), 2)
    teststat_null_moments(NA, 2, na.rm = TRUE)
    teststat_null_moments(1, c(2, Inf))
    teststat_null_moments(1, "2")
    teststat_null_moments(1, 2, null = "bootstrap")
  })
})

# The moment functions on a grid that bounds each plateau of H (the empirical distribution
# function of x) from just inside its ends integrate exactly; the third moment's outer level is
# a quadratic on each plateau, so halving its steps and extrapolating removes the trapezoid
# error. These are then the moments of T for samples of sizes p and q drawn from H.
exact_grid <- function(x, parts = 1) {
  z <- sort(unique(x))
  inside <- 1e-9 * diff(range(z))
  starts <- z[-length(z)]
  widths <- diff(z) - inside
  within <- outer(0:parts / parts, widths) + rep(starts, each = parts + 1)
  c(z[[1]] - inside, as.vector(within))
}

test_that("on an exact grid the moment functions give the moments of T", {
  cases <- list(list(x = c(0, 1, 1, 3, 4.5), p = 2, q = 3), list(x = c(-2, 0.5, 0.5, 0.5, 1), p = 4, q = 1),
                list(x = c(1, 2, 4), p = 3, q = 3))
  for (case in cases) {
    expected <- enumerated_moments(case$x, case$p, case$q)
    grid <- exact_grid(case$x)
    fine <- exact_grid(case$x, parts = 2)
    for (method in c("reference", "fast")) {
      moment3 <- function(y) teststat_moment3(case$x, y, case$p, case$q, method = method)
      got <- c(expectation = teststat_expectation(case$x, grid, method = method),
               variance = teststat_variance(case$x, grid, case$p, case$q, method = method),
               moment3 = (4 * moment3(fine) - moment3(grid)) / 3)
      expect_equal(got, expected, tolerance = 1e-6)
    }
  }
})
