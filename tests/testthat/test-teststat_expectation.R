test_that("`teststat_expectation()` returns the routine's value unchanged", {
  cases <- list(
    list(x = c(1, 2, 3), y = 2),
    list(x = 1:7, y = 6),
    list(x = c(TRUE, FALSE, TRUE), y = c(0.5, 1)),
    list(x = matrix(c(3, 1, 2, 5), 2), y = c(2.5, 0.5)),
    list(x = numeric(0), y = 1),
    list(x = c(1, NA), y = 1),
    list(x = c(1, 2), y = numeric(0))
  )
  for (case in cases) {
    expect_identical(teststat_expectation(case$x, case$y),
                     call_expectation(case$x, case$y), label = deparse(case))
  }
})

test_that("`teststat_expectation()` checks its arguments", {
  expect_error_snapshots({
    teststat_expectation("a", 1)
    teststat_expectation(1, NULL)
    teststat_expectation(factor("a"), 1)
    teststat_expectation(1, list(1))
    teststat_expectation(1, 1 + 2i)
    teststat_expectation(1, 1, na.rm = NA)
    teststat_expectation(1, 1, na.rm = c(TRUE, FALSE))
    teststat_expectation(1, 1, method = "slow")
  })
  expect_s3_class(tryCatch(teststat_expectation("a", 1), error = identity), "sorvane_error_argument")
})

test_that("`teststat_expectation()` drops missing values only when asked", {
  x <- c(1, NA, 2, NaN, 3)
  y <- c(NA, 2)
  expect_true(is.nan(teststat_expectation(x, y)))
  expect_identical(teststat_expectation(x, y, na.rm = TRUE), teststat_expectation(c(1, 2, 3), 2))
  expect_identical(teststat_expectation(x, y, method = "fast", na.rm = TRUE),
                   teststat_expectation(c(1, 2, 3), 2, method = "fast"))
})

test_that("`teststat_expectation()` refuses long vectors", {
  expect_error(teststat_expectation(1:2^31, 1), "at most 2147483647", class = "sorvane_error_argument")
})
