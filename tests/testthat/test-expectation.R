test_that("the expectation gives the exact single-precision values of its examples", {
  # Hex literals, since R parses decimal ones through long double, which valgrind lacks:
  # 0x1.c71c6cp-4 = 0.11111108958721160888671875, 0x1.f58cf6p-5 = 0.0612244419753551483154296875,
  # 0x1.1c71c6p-2 = 0.2777777612209320068359375.
  cases <- list(
    list(x = c(1, 2, 3), y = 2, want = 0x1.c71c6cp-4),
    list(x = 1:7, y = 6, want = 0x1.f58cf6p-5),
    list(x = c(1, 2, 3), y = c(1.5, 2.5), want = 0x1.1c71c6p-2),
    # ties are counted: the same as x = (1, 2, 3), y = 2
    list(x = c(1, 1, 2), y = 1, want = 0x1.c71c6cp-4),
    # the order of x does not matter
    list(x = c(3, 2, 1), y = 2, want = 0x1.c71c6cp-4),
    # a step whose right point lies below its left point enters with its sign
    list(x = 1:4, y = c(2.5, 0.5), want = -0.25),
    # a step of width zero contributes nothing
    list(x = c(1, 2, 3), y = c(2, 2), want = 0x1.c71c6cp-4),
    list(x = c(0, 1), y = 0.5, want = 0.0625),
    list(x = 5, y = c(1, 7), want = 0),
    list(x = c(1, 2), y = 3, want = 0),
    list(x = c(1, 2, Inf), y = 0, want = -Inf),
    # m = 0 gives 0 whatever x holds
    list(x = numeric(0), y = numeric(0), want = 0),
    list(x = c(NaN, 1), y = numeric(0), want = 0)
  )
  for (case in cases) {
    expect_identical(call_expectation(case$x, case$y), case$want, label = deparse(case[1:2]))
  }
})

test_that("the expectation rounds exactly where it is defined to", {
  # Each alternative rounding gives a different result for x = 1..7, y = 6:
  # 0.0612244643270969390869140625, 0.061224453151226043701171875, 0.0612244866788387298583984375.
  got <- call_expectation(1:7, 6)
  expect_false(got == 0x1.f58d02p-5) # F_R rounded too
  expect_false(got == 0x1.f58cfcp-5) # F_L left unrounded
  expect_false(got == 0x1.f58d0ep-5) # weight in double
  # the result is a single-precision number, not the double nearest to the value
  expect_identical(as_single(got), got)
})

test_that("the expectation is NaN for an empty x or a NaN in either sample", {
  cases <- list(
    list(x = numeric(0), y = 1),
    list(x = c(1, NA, 3), y = 2),
    list(x = c(1, NaN, 3), y = c(0, 2)),
    list(x = c(1, 2), y = c(0, NA, 1)),
    list(x = c(1, 2), y = NaN),
    list(x = c(1, Inf), y = 0)
  )
  for (case in cases) {
    got <- call_expectation(case$x, case$y)
    expect_length(got, 1)
    # the NaN passes through single precision, which drops R's missing-value marker
    expect_true(is.nan(got), label = deparse(case))
  }
})

test_that("the expectation matches its literal transcription bit for bit", {
  set.seed(20261222)
  for (k in seq_len(n_cases(300))) {
    s <- random_samples()
    expect_same_bits(call_expectation(s$x, s$y), ref_expectation(s$x, s$y))
  }
  # samples large enough that the counts come from a sorted copy of x
  for (k in seq_len(n_cases(20))) {
    x <- round(rnorm(sample(20:60, 1)), 1)
    y <- round(rnorm(sample(5:40, 1)), 1)
    expect_same_bits(call_expectation(x, y), ref_expectation(x, y))
  }
})

test_that("an ascending y, whose points are merged unsorted, gives the literal counts", {
  # The maximum of x, the last grid point, may fall anywhere among the points of y; a NaN or a
  # descent in y sends all points through the sort instead.
  set.seed(20261223)
  x <- round(rnorm(50), 1)
  top <- max(x)
  cases <- list(
    straddling = sort(round(rnorm(30), 1)),
    all_above = sort(runif(30, top + 1, top + 2)),
    all_below = sort(runif(30, -9, -8)),
    ties_and_zeros = c(-1, -0, 0, -0, 0, 0.5, 0.5, top, top, top + 1),
    nan_inside = c(-1, 0, NaN, 0.5, 1, 1.5, 2, 2.5),
    one_descent = c(-1, 0, 0.5, 1, 0.8, 1.5, 2, 2.5)
  )
  for (name in names(cases)) {
    y <- cases[[name]]
    expect_same_bits(call_expectation(x, y), ref_expectation(x, y))
  }
})

test_that("the counts from the radix sort of x and of the points of y are the literal counts", {
  # Beyond the comparison sort (1024 items): x sorted as keys, the unsorted points of y with
  # their indices; signed zeros count as equal, ties and keys that agree in all but their lowest
  # digits (a run sorted on its own) included.
  set.seed(20270103)
  cluster <- 1 + sample(3000) * 2^-40
  cases <- list(
    ties_and_zeros = list(x = c(round(rnorm(2500), 1), rep(-0, 20), rep(0, 20)),
                          y = c(round(rnorm(1500), 1), -0, 0, -0)),
    clustered = list(x = c(cluster[1:1500], rnorm(100)), y = c(cluster[1501:3000], rnorm(100))),
    heavy_tails = list(x = rcauchy(1200) * 1e300, y = c(rcauchy(1100) * 1e-300, -Inf, Inf))
  )
  for (name in names(cases)) {
    x <- cases[[name]]$x
    y <- cases[[name]]$y
    expect_same_bits(call_expectation(x, y), ref_expectation(x, y))
    expect_same_bits(call_expectation(x, sort(y)), ref_expectation(x, sort(y)))
  }
})

test_that("the expectation makes exactly m steps for y longer than 2^24", {
  skip_on_cran()
  skip_if_quick()
  # 2^24 + 1 is not a single-precision number: a loop bounded in single precision would stop one
  # step short and miss the last step, from 0.5 to the maximum of x, which contributes 0.0625.
  m <- 2^24 + 1
  y <- c(rep(0, m - 1), 0.5)
  expect_identical(call_expectation(c(0, 1), c(0, 0.5)), 0.1875)
  expect_identical(call_expectation(c(0, 1), y), 0.1875)
})
