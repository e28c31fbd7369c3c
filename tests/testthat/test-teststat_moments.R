test_that("`teststat_moments()` gives the three routines' values, named", {
  x <- c(0.3, 1.7, 2.2, 2.2, 3.9)
  y <- c(0, 1, 2.5, 2, 3)
  got <- teststat_moments(x, y, 2, 3)
  expect_named(got, c("expectation", "variance", "moment3"))
  expect_identical(unname(got), c(call_expectation(x, y), call_variance(2, 3, x, y),
                                  call_moment3(2, 3, x, y)))
  fast <- teststat_moments(x, y, 2, 3, method = "fast")
  expect_identical(fast, c(expectation = teststat_expectation(x, y, method = "fast"),
                           variance = teststat_variance(x, y, 2, 3, method = "fast"),
                           moment3 = teststat_moment3(x, y, 2, 3, method = "fast")))
})

test_that("`teststat_moments()` checks its arguments", {
  expect_error_snapshots({
    teststat_moments(1, 1, 1.5, 2)
    teststat_moments(1, "y", 1, 2)
    teststat_moments(1, 1, 1, 2, method = "exact")
  })
})

test_that("`teststat_moments()` drops missing values only when asked", {
  x <- c(1, NA, 2, 3)
  y <- c(0, 1, NaN, 2)
  expect_true(all(is.na(teststat_moments(x, y, 1, 1))))
  expect_identical(teststat_moments(x, y, 1, 1, na.rm = TRUE), teststat_moments(1:3, 0:2, 1, 1))
})

test_that("the R functions print nothing and warn nothing on success", {
  expect_silent(teststat_moments(c(1, 2, 3), c(0, 1, 2), 2, 3))
  expect_silent(teststat_moments(c(1, 2, 3), c(0, 1, 2), 2, 3, method = "fast"))
})
