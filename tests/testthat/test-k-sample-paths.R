# The share of assignments reaching T_k summed over the assignments' lattice paths.

k_path_share <- function(values, sizes, bins = 32, most_bins = 8192, means = NaN) {
  Sorvane:::k_sample_path_tail_share(values, as.integer(sizes), bins, most_bins, means)
}

exact_assignment_share <- function(values, sizes) {
  assignments <- exp(lfactorial(sum(sizes)) - sum(lfactorial(sizes)))
  call_k_sample_exact(values, as.integer(sizes)) / assignments
}

test_that("the share over paths is within a few % of exact counts above 1e-2, closer on a finer grid", {
  # designs of 34650 to 252252 assignments, balanced and not, shifted by up to 1.5 sd in one
  # sample, with and without ties; `most` is the largest error at 32 points to the mean on these
  # seeds (1.0 % to 1.4 % but for 3 x 4, 10 % and 6 %) with a margin. The 34650 assignments of
  # 3 x 4 give T_k in atoms of at least k! = 6 of them (the samples' labels exchanged) and steps
  # that no grid resolves: 8 % and 7 % at 128 points to the mean.
  designs <- list(
    list(sizes = c(4, 4, 4), data = "normal", most = 0.13),
    list(sizes = c(4, 4, 4), data = "rounded", most = 0.09),
    list(sizes = c(4, 5, 5), data = "normal", most = 0.02),
    list(sizes = c(4, 5, 5), data = "rounded", most = 0.02),
    list(sizes = c(2, 3, 6), data = "normal", most = 0.02),
    list(sizes = c(2, 3, 6), data = "exponential", most = 0.02)
  )
  draw <- list(normal = rnorm, rounded = function(n) round(rnorm(n), 1), exponential = rexp)
  set.seed(41)
  for (design in designs) {
    label <- paste(paste(design$sizes, collapse = " + "), design$data)
    errors <- matrix(NA_real_, 0, 2)
    for (i in seq_len(n_cases(20))) {
      shift <- rep(c(0, runif(1, 0, 1.5), 0), design$sizes)
      values <- draw[[design$data]](sum(design$sizes)) + shift
      exact <- exact_assignment_share(values, design$sizes)
      coarse <- k_path_share(values, design$sizes, 32)
      fine <- k_path_share(values, design$sizes, 128)
      expect_true(coarse$resolved && fine$resolved, label = label)
      if (exact >= 1e-2) errors <- rbind(errors, abs(c(coarse$share, fine$share) / exact - 1))
    }
    expect_true(nrow(errors) >= n_cases(20) / 2, label = label)
    expect_lt(max(errors[, 1]), design$most, label = label)
    # the grid's smoothing shrinks with its width, down to the atoms of T_k
    expect_lt(median(errors[, 2]), median(errors[, 1]), label = label)
  }
})

test_that("two samples get the share over the splits' paths", {
  set.seed(42)
  cases <- list(
    list(x = rnorm(12) + 0.5, y = rnorm(10)),
    list(x = round(rnorm(7), 1), y = round(rnorm(15), 1) + 0.3),
    list(x = rexp(30), y = rexp(25) * 1.4)
  )
  for (case in cases) {
    values <- c(case$x, case$y)
    sizes <- c(length(case$x), length(case$y))
    for (means in c(NaN, 0.5, 2)) {
      k <- k_path_share(values, sizes, 32, 4096, means)
      two <- path_tail_share(case$x, case$y, 32, 4096, means)
      expect_equal(k$share, two$share, tolerance = 1e-10)
      expect_identical(k$resolved, two$resolved)
    }
  }
})

test_that("the share falls as T_k grows, is 1 at T_k = 0, and a T_k beyond the grid gets its bound", {
  set.seed(43)
  values <- rnorm(24)
  sizes <- c(7, 8, 9)
  means <- seq(0, 6, by = 0.05)
  shares <- vapply(means, function(m) k_path_share(values, sizes, 32, 512, m)$share, 0)
  expect_true(all(diff(shares) <= 1e-12 * shares[-1]))
  expect_equal(shares[[1]], 1, tolerance = 1e-12)
  expect_lt(shares[[length(shares)]], 1e-3)
  # the observed T_k in means of T_k over assignments (k_sample_pass()): the closed-form mean of
  # the paths puts it at the same grid point
  shifted <- values + rep(c(2, 0, 0), sizes)
  pass <- k_sample_pass(shifted, as.integer(sizes))
  observed <- k_path_share(shifted, sizes, 32, 512)
  at_means <- k_path_share(shifted, sizes, 32, 512, pass$statistic / pass$permutation[["mean"]])
  expect_true(observed$resolved)
  expect_equal(observed$share, at_means$share, tolerance = 1e-9)
  expect_lt(observed$share, 0.05)
  # a grid too short for T_k: the share at the grid's end, at least that of T_k and at most that
  # of every T_k within the grid
  short <- k_path_share(shifted, sizes, 32, 40)
  expect_false(short$resolved)
  expect_gt(short$share, observed$share)
  expect_equal(short$share, k_path_share(shifted, sizes, 32, 512, 38 / 32)$share, tolerance = 1e-12)
  # no positive finite mean: no share
  expect_true(is.nan(k_path_share(rep(1, 6), c(2, 2, 2))$share))
  expect_true(is.nan(k_path_share(c(1, 2, 3), 3)$share))
})

test_that("the grid cells visited follow the states and the grid, not the assignments", {
  set.seed(44)
  small <- k_path_share(rnorm(30), c(10, 10, 10), 32, 8192, means = 2)
  large <- k_path_share(rnorm(60), c(20, 20, 20), 32, 8192, means = 2)
  finer <- k_path_share(rnorm(60), c(20, 20, 20), 64, 8192, means = 2)
  # at most k + 2 visits of each grid point below the threshold's for each state
  expect_lt(small$cells, 11^3 * 5 * (2 * 32 + 2))
  expect_lt(large$cells, 21^3 * 5 * (2 * 32 + 2))
  expect_gt(finer$cells, 1.5 * large$cells)
})

test_that("the routine refuses arguments that describe no grid or no design", {
  values <- c(0.3, 1.2, 2.5, 0.7, 1.9, 0.1, 3.2, 5)
  call <- function(values = c(0.3, 1.2, 2.5, 0.7, 1.9, 0.1, 3.2, 5), sizes = c(3L, 3L, 2L),
                   bins = 32, most = 512L, means = NaN) {
    .Call("_Sorvane_KSamplePathTailShare", values, sizes, bins, most, means, PACKAGE = "Sorvane")
  }
  cases <- list(
    list(list(sizes = c(3L, 3L, 3L)), "`sizes` must add up to the 8 values of `values`, not 9."),
    list(list(sizes = c(4L, 4L, 0L)), "`sizes` must hold whole numbers of at least 1; element 3 is 0."),
    list(list(values = c(values[-1], NaN)), "`values` must hold finite values only; element 8 is NaN."),
    list(list(bins = 0), "`bins_per_mean` must be a number from 2^-20 to 2^20, not 0."),
    list(list(bins = Inf), "`bins_per_mean` must be a number from 2^-20 to 2^20, not Inf."),
    list(list(bins = NaN), "`bins_per_mean` must be a number from 2^-20 to 2^20, not NaN."),
    list(list(most = 1L), "`most_bins` must be a whole number from 2 to 2^24, not 1."),
    list(list(most = NA_integer_), "`most_bins` must be a whole number from 2 to 2^24, not NA."),
    list(list(means = -0.5), "`means` must be NaN (the observed statistic) or a number from 0 to 2^20, not -0.5."),
    list(list(means = Inf), "not Inf."),
    # 2^23 vectors of counts; a step of 1 + 1 + 400 values holds 4 states
    list(list(values = seq_len(23), sizes = rep(1L, 23)), "`sizes` give more than 2^22 vectors of counts"),
    list(list(values = seq_len(402), sizes = c(1L, 1L, 400L), most = 2L^24L),
         "`most_bins` = 16777216 grid points for the 4 states of a step of `sizes` take 67108872 cells")
  )
  for (case in cases) {
    err <- tryCatch(do.call(call, case[[1]]), error = identity)
    expect_s3_class(err, "sorvane_error_argument")
    expect_match(conditionMessage(err), case[[2]], fixed = TRUE)
  }
  # at the edges of what is valid: two grid points, a threshold of 0
  expect_length(call(most = 2L), 3)
  expect_identical(call(means = 0)[[1]], 1)
})
