test_that("the variance gives the values of its examples", {
  exact <- list(
    list(p = 1, q = 1, x = c(1, 3), y = c(0, 1, 2), want = 7 / 32),
    list(p = 2, q = 2, x = c(2, 4), y = c(0, 2), want = 3 / 16),
    list(p = 1, q = 1, x = c(1, 3), y = 0, want = 0),
    list(p = 1, q = 1, x = c(1, 3), y = numeric(0), want = 0),
    list(p = 0, q = 0, x = numeric(0), y = 1, want = 0)
  )
  for (case in exact) {
    expect_identical(call_variance(case$p, case$q, case$x, case$y), case$want,
                     label = deparse(case[1:4]))
  }
  expect_equal(call_variance(2, 3, c(1, 2, 4), c(0, 2, 3)), 11 / 27, tolerance = 4 * .Machine$double.eps)
})

test_that("the variance is symmetric in p and q to the last bit", {
  set.seed(7)
  for (k in seq_len(n_cases(50))) {
    s <- random_samples()
    pq <- sample(1:9, 2)
    expect_identical(call_variance(pq[1], pq[2], s$x, s$y), call_variance(pq[2], pq[1], s$x, s$y))
  }
})

test_that("the variance is not finite where its inputs make it so", {
  cases <- list(
    list(p = 1, q = 1, x = numeric(0), y = c(0, 1)),
    list(p = 1, q = 1, x = c(1, NA), y = c(0, 1)),
    list(p = 1, q = 1, x = c(1, 2), y = c(NaN, 1)),
    list(p = 1, q = 1, x = c(1, 2), y = c(0, 1, NA)),
    list(p = 0, q = 2, x = c(1, 2), y = c(0, 1)),
    list(p = 2, q = 0, x = c(1, 2), y = c(0, 1)),
    list(p = 2, q = -2, x = c(1, 2), y = c(0, 1))
  )
  for (case in cases) {
    got <- call_variance(case$p, case$q, case$x, case$y)
    expect_length(got, 1)
    expect_false(is.finite(got), label = deparse(case))
  }
})

test_that("the variance matches its literal transcription bit for bit", {
  set.seed(20261223)
  for (k in seq_len(n_cases(300))) {
    s <- random_samples()
    pq <- sample(c(1:6, -3, 25), 2, replace = TRUE)
    expect_same_bits(call_variance(pq[1], pq[2], s$x, s$y), ref_variance(pq[1], pq[2], s$x, s$y))
  }
  for (k in seq_len(n_cases(10))) {
    x <- round(rnorm(sample(20:50, 1)), 1)
    y <- round(rnorm(sample(10:30, 1)), 1)
    expect_same_bits(call_variance(3, 5, x, y), ref_variance(3, 5, x, y))
  }
})

test_that("the variance forms its coefficients without integer overflow", {
  # For p = q = 50000, 4pq = 10^10 and (p + q)^2 overflow 32 bits. rho = pq(p + q)^2 / (p^3 + q^3)
  # is then exactly 2p = 10^5, so k4 = 2 rho - 4, k10 = 4 rho - 10, k6 = 2 rho - 6, w = 2 / rho.
  # With y = (0, 2), x = (2, 4): F = (0, 1/2, 1), only the left sum of the one outer step is
  # nonzero, and the result is w * phi(1/2, 1/2) with
  # phi(1/2, 1/2) = 1/2 + k4/4 - 3/4 - k10/8 + 1/4 + k6/16.
  pair <- function(rho) {
    (2 / rho) * (1 / 2 + (2 * rho - 4) / 4 - 3 / 4 - (4 * rho - 10) / 8 + 1 / 4 + (2 * rho - 6) / 16)
  }
  expect_identical(pair(4), 3 / 16)
  expect_equal(call_variance(50000L, 50000L, c(2, 4), c(0, 2)), pair(1e5), tolerance = 1e-12)
  expect_equal(call_variance(-50000L, -50000L, c(2, 4), c(0, 2)), pair(-1e5), tolerance = 1e-12)
})
