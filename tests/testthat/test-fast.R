# method = "fast": the same quantities by prefix sums, in double precision.

fast_all <- function(x, y, p, q) teststat_moments(x, y, p, q, method = "fast")
reference_all <- function(x, y, p, q) teststat_moments(x, y, p, q)

test_that("the fast method agrees with exact rational values within rounding", {
  skip_if_not_installed("gmp")
  set.seed(20261225)
  for (k in 1:40) {
    s <- random_samples(max_n = 7, max_m = 6)
    if (length(s$x) == 0) s$x <- 1.5
    pq <- sample(c(1:4, 7), 2, replace = TRUE)
    fast <- fast_all(s$x, s$y, pq[1], pq[2])
    exact <- c(
      as.double(ref_expectation_exact(s$x, s$y, gmp::as.bigq)),
      as.double(ref_variance(pq[1], pq[2], s$x, s$y, num = gmp::as.bigq)),
      as.double(ref_moment3(pq[1], pq[2], s$x, s$y, num = gmp::as.bigq))
    )
    scale <- c(
      ref_expectation_exact(s$x, s$y, as.double, magnitude = TRUE),
      ref_variance(pq[1], pq[2], s$x, s$y, magnitude = TRUE),
      ref_moment3(pq[1], pq[2], s$x, s$y, magnitude = TRUE)
    )
    expect_true(all(abs(fast - exact) <= 1e-12 * scale), label = deparse(c(s, pq = list(pq))))
  }
})

test_that("the fast method agrees with the reference at m = 1500", {
  set.seed(99)
  x <- rnorm(1500)
  y <- rnorm(1500, 0.2)
  ref <- reference_all(x, y, 2, 3)
  fast <- fast_all(x, y, 2, 3)
  rel <- abs(fast - ref) / abs(ref)
  expect_lt(rel[["variance"]], 1e-9)
  expect_lt(rel[["moment3"]], 1e-9)
  # the reference expectation is rounded to single precision
  expect_lt(rel[["expectation"]], 1e-5)
})

test_that("the fast sums carry across blocks of steps", {
  set.seed(7)
  x <- rnorm(300)
  # an unsorted y goes through order(), an ascending one is counted as it stands
  for (y in list(rnorm(200), sort(rnorm(200)))) {
    # blocks of one step, blocks that end on the last point, and uneven blocks
    moments_in_blocks <- function(block) {
      s <- fast_steps(x, y, block)
      c(fast_expectation(s), fast_variance(s, 2, 3), fast_moment3(s, 2, 3))
    }
    whole <- moments_in_blocks(1000L)
    expect_equal(whole, unname(reference_all(x, y, 2, 3)), tolerance = 1e-6)
    for (block in c(1L, 7L, 100L, 199L)) {
      expect_equal(moments_in_blocks(block), whole, tolerance = 1e-13, label = block)
    }
  }
})

test_that("the fast method gives the reference's results for special inputs", {
  cases <- list(
    empty_y = list(x = 1:3, y = numeric(0)),
    one_point = list(x = 1:3, y = 2),
    empty_x = list(x = numeric(0), y = c(0, 1, 2)),
    empty_x_nan_y = list(x = numeric(0), y = c(0, NaN, 2)),
    na_x = list(x = c(1, NA, 3), y = c(0, 1, 2)),
    nan_y = list(x = 1:3, y = c(0, NaN, 2)),
    na_first_y = list(x = 1:3, y = c(NA, 1, 2)),
    unsorted = list(x = c(1, 2, 3), y = c(2, 1, 0)),
    above_max = list(x = c(1, 2), y = c(0, 5, 3)),
    ties = list(x = c(1, 1, 2, 2), y = c(1, 1, 2, 0)),
    signed_zero = list(x = c(-0, 0, 1), y = c(0, -0, 0.5))
  )
  for (name in names(cases)) {
    case <- cases[[name]]
    ref <- reference_all(case$x, case$y, 2, 3)
    fast <- fast_all(case$x, case$y, 2, 3)
    expect_identical(is.na(fast), is.na(ref), label = name)
    ok <- !is.na(ref)
    expect_equal(fast[ok], ref[ok], tolerance = 1e-6, label = name)
  }
})

# The R functions take positive sample sizes only; the computations behind them, like the
# routines, give no finite value where the coefficients have none.
test_that("the fast computations are not finite where the coefficients are not", {
  s <- fast_steps(c(1, 2, 3), c(0, 1, 2, 2.5))
  for (pq in list(c(0, 2), c(2, 0), c(3, -3))) {
    ref <- c(call_variance(pq[1], pq[2], c(1, 2, 3), c(0, 1, 2, 2.5)),
             call_moment3(pq[1], pq[2], c(1, 2, 3), c(0, 1, 2, 2.5)))
    expect_false(any(is.finite(ref)))
    expect_identical(c(fast_variance(s, pq[1], pq[2]), fast_moment3(s, pq[1], pq[2])), c(NaN, NaN))
  }
  expect_true(is.nan(fast_moment3(fast_steps(1:3, 0:3), 1, -1)))
})

test_that("the fast method gives the reference's results for infinite grid points", {
  # infinite points of y before, within and after the grid, a descending step onto one, two
  # equal infinities in a row, and infinite values of x (an infinite maximum ends the grid)
  xs <- list(c(1, 2, 3), c(3, 1, 2, 2), c(1, 2, Inf), c(-Inf, 1, 2), c(-Inf, 2, Inf),
             c(1, Inf, Inf), c(-Inf, -Inf), Inf)
  ys <- list(c(-Inf, 1, 2), c(0, 1, 2, -Inf), c(0, Inf), c(Inf, 0, 1), c(-Inf, Inf), Inf, -Inf,
             c(0, 1, Inf, 2), c(-Inf, -Inf, 1), c(1, 2, Inf), c(Inf, -Inf, 0), c(2, -Inf, 1, 3),
             c(0, 1, 2), c(0.5, 1.5, 2.5, -Inf, 4))
  for (x in xs) {
    for (y in ys) {
      label <- paste(deparse(x), deparse(y))
      for (pq in list(c(2, 3), c(4, 4))) {
        ref <- reference_all(x, y, pq[1], pq[2])
        fast <- fast_all(x, y, pq[1], pq[2])
        if (all(is.finite(c(x, y)))) {
          expect_equal(fast, ref, tolerance = 1e-6, label = label)
        } else if (any(is.infinite(y)) || is.infinite(max(x))) {
          expect_identical(fast, ref, label = label)
        } else {
          # infinite values of x below a finite grid only count; the sums stay finite
          expect_true(all(is.finite(ref)), label = label)
          expect_equal(fast, ref, tolerance = 1e-6, label = label)
        }
      }
    }
  }
  expect_identical(teststat_moment3(c(1, 2, 3), c(-Inf, 1, 2), 2, 3, method = "fast"),
                   teststat_moment3(c(1, 2, 3), c(-Inf, 1, 2), 2, 3))
  expect_identical(teststat_expectation(c(1, 2, 3), c(0, 1, 2, -Inf), method = "fast"),
                   teststat_expectation(c(1, 2, 3), c(0, 1, 2, -Inf)))
})
