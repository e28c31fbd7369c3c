test_that("bad arguments get the package's errors, from the user's call", {
  expect_error_snapshots({
    teststat_variance(1:3, 0:2, 2)
    teststat_moment3(1:3, 0:2, q = 2)
    teststat_expectation(y = 1:3)
    teststat_test(1:3)
    teststat_expectation(1:3, 0:2, method = "fas")
    teststat_moments(1:3, 0:2, 2, 3, method = "exact")
    teststat_variance(1:3, 0:2, -2, 3)
    teststat_variance(1:3, 0:2, 0, 3)
    teststat_moment3(1:3, 0:2, 2, -0.5)
    teststat_moment3(1:3, 0:2, 0, 3)
  })
})

test_that("the sample sizes of the third moment need not be whole", {
  expect_equal(teststat_moment3(c(1, 2, 4), c(0, 1, 3), 2.5, 3),
               teststat_moment3(c(1, 2, 4), c(0, 1, 3), 2.5, 3, method = "fast"))
})

test_that("third-moment sample sizes whose coefficients are not representable are refused", {
  x <- c(1, 2, 4, 5)
  y <- c(0, 1, 3, 4.5)
  # where the coefficients are representable, both methods agree with the limit of large sizes
  expect_equal(teststat_moment3(x, y, 1e43, 1e43), teststat_moment3(x, y, 1e6, 1e6), tolerance = 1e-5)
  expect_equal(teststat_moment3(x, y, 1e43, 1e43, method = "fast"), teststat_moment3(x, y, 1e43, 1e43))
  expect_error_snapshots({
    teststat_moment3(x, y, 1e44, 1e44)
    teststat_moment3(x, y, 1e-47, 1e-47, method = "fast")
    teststat_moment3(x, y, 1e-200, 1)
  })
})
