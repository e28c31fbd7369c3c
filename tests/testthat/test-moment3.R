test_that("the third moment gives the values of its examples", {
  cases <- list(
    list(p = 1, q = 1, x = 1:3, y = 0:2, want = 5 / 24),
    list(p = 1, q = 1, x = 1:4, y = 0:3, want = 21 / 32),
    list(p = 1, q = 2, x = 1:4, y = c(0, 1, 2, 2.5), want = 3 / 4),
    list(p = 2, q = 2, x = 2:4, y = 0:3, want = 7 / 12),
    list(p = 2, q = 3, x = c(1, 2, 4), y = c(0, 2, 3), want = 91 / 90),
    list(p = 2, q = 2, x = c(1, 3), y = 0:2, want = 51 / 64),
    list(p = 1, q = 1, x = c(1, 1, 2), y = c(0, 1, 1.5), want = 1 / 16),
    list(p = 1, q = 1, x = 1:3, y = c(2, 1, 0), want = 7 / 8),
    # one outer step and no middle step: psi(u, v, 1) = 0
    list(p = 2, q = 3, x = c(1, 5), y = c(0, 2), want = 0)
  )
  for (case in cases) {
    got <- call_moment3(case$p, case$q, case$x, case$y)
    scale <- ref_moment3(case$p, case$q, case$x, case$y, magnitude = TRUE)
    expect_lte(abs(got - case$want), 1e-14 * max(scale, 1))
  }
  expect_identical(call_moment3(1, 1, 1:3, 5), 0)
  expect_identical(call_moment3(1, 1, 1:3, numeric(0)), 0)
})

test_that("the third moment is not finite where its inputs make it so", {
  cases <- list(
    list(p = 1, q = 1, x = numeric(0), y = c(0, 1)),
    list(p = 1, q = 1, x = c(1, NA), y = c(0, 1, 2)),
    list(p = 1, q = 1, x = c(1, 2), y = c(NaN, 1)),
    list(p = 1, q = 1, x = c(1, 2), y = c(0, 1, NA)),
    list(p = 0, q = 2, x = c(1, 2), y = c(0, 1, 2)),
    list(p = 2, q = -2, x = c(1, 2), y = c(0, 1, 2)),
    list(p = NA, q = 2, x = c(1, 2), y = c(0, 1, 2))
  )
  for (case in cases) {
    got <- call_moment3(case$p, case$q, case$x, case$y)
    expect_length(got, 1)
    expect_false(is.finite(got), label = deparse(case))
  }
})

test_that("infinite widths give the defined infinity or NaN, not a NaN of the arrangement", {
  # An infinite width makes the defined step term an infinity of the sign of its kernel sum.
  # Cases where that sum is 0 up to rounding (w = F = 1 gives psi = 0) are left out: there the
  # sign, and so Inf or NaN, is rounding's (it differs where long double is double).
  cases <- list(
    list(x = c(1, 2, 3), y = c(-Inf, 1, 2)),
    list(x = c(1, 2, Inf), y = c(0, 1, 2)),
    list(x = c(1, 2, 3), y = c(0, -Inf, 2)),
    list(x = c(-Inf, 1, 2), y = c(0, 1, 2))
  )
  for (case in cases) {
    for (pq in list(c(1, 1), c(2, 3), c(0.5, 7))) {
      got <- call_moment3(pq[[1]], pq[[2]], case$x, case$y)
      expected <- ref_moment3(pq[[1]], pq[[2]], case$x, case$y)
      label <- deparse(c(case, pq = list(pq)))
      if (is.finite(expected)) {
        # these are 0 up to rounding: the kernel vanishes where F reaches 1
        expect_lt(abs(got - expected), 1e-12, label = label)
      } else {
        expect_identical(got, expected, label = label)
      }
    }
  }
})

test_that("the third moment agrees with exact rational arithmetic", {
  skip_if_not_installed("gmp")
  set.seed(20261224)
  for (k in seq_len(n_cases(40))) {
    s <- random_samples(max_n = 6, max_m = 6)
    if (length(s$x) == 0) s$x <- 1
    pq <- sample(c(1, 2, 3, 0.5, 2.75, -1.5), 2, replace = TRUE)
    if (pq[1] + pq[2] == 0) pq[2] <- 4
    exact <- ref_moment3(pq[1], pq[2], s$x, s$y, num = gmp::as.bigq)
    scale <- ref_moment3(pq[1], pq[2], s$x, s$y, magnitude = TRUE)
    got <- call_moment3(pq[1], pq[2], s$x, s$y)
    expect_lte(abs(got - as.double(exact)), 1e-13 * max(scale, 1e-300), label = deparse(c(s, pq = list(pq))))
  }
})

test_that("the third moment is symmetric in p and q within rounding", {
  set.seed(11)
  for (k in seq_len(n_cases(20))) {
    s <- random_samples()
    if (length(s$x) == 0) s$x <- 2
    pq <- c(stats::runif(1, 0.5, 4), stats::runif(1, 0.5, 4))
    a <- call_moment3(pq[1], pq[2], s$x, s$y)
    b <- call_moment3(pq[2], pq[1], s$x, s$y)
    scale <- ref_moment3(pq[1], pq[2], s$x, s$y, magnitude = TRUE)
    expect_lte(abs(a - b), 1e-13 * max(scale, 1e-300))
  }
})

test_that("middle steps summed side by side give the defined sums at every grid size", {
  # The middle steps share passes over the inner steps in groups (of two, or of four where the
  # processor has AVX2); sizes from 2 to 25 put every remainder of the groups at the bottom.
  set.seed(20261226)
  for (m in 2:25) {
    x <- round(rnorm(12), 1)
    y <- round(rnorm(m), 1)
    got <- call_moment3(2, 3, x, y)
    scale <- ref_moment3(2, 3, x, y, magnitude = TRUE)
    expect_lte(abs(got - ref_moment3(2, 3, x, y)), 1e-13 * scale, label = m)
  }
})
