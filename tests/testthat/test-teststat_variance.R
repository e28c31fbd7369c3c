test_that("`teststat_variance()` returns the routine's value unchanged", {
  cases <- list(
    list(x = c(1, 3), y = c(0, 1, 2), p = 1, q = 1),
    list(x = c(1, 2, 4), y = c(0, 2, 3), p = 2L, q = 3),
    list(x = c(5, 1, 4, 1), y = c(3, 0, 2), p = 6, q = 7),
    list(x = c(1, 2), y = 1, p = 2, q = 2),
    list(x = c(1, NA), y = c(0, 1), p = 2, q = 2)
  )
  for (case in cases) {
    routine <- call_variance(case$p, case$q, case$x, case$y)
    # but for a missing value, which the routine may carry as NA and the function gives as NaN
    if (is.na(routine)) routine <- NaN
    expect_identical(teststat_variance(case$x, case$y, case$p, case$q), routine, label = deparse(case))
  }
})

test_that("`teststat_variance()` checks its arguments", {
  expect_error_snapshots({
    teststat_variance("a", 1, 1, 1)
    teststat_variance(1, 1, 2.5, 1)
    teststat_variance(1, 1, 1, "2")
    teststat_variance(1, 1, c(1, 2), 1)
    teststat_variance(1, 1, NA, 1)
    teststat_variance(1, 1, 1, Inf)
    teststat_variance(1, 1, 3e10, 1)
    teststat_variance(1, 1, TRUE, 1)
  })
})

test_that("`teststat_variance()` drops missing values only when asked", {
  expect_true(is.na(teststat_variance(c(1, NA, 3), c(0, 1, 2), 1, 1)))
  expect_identical(teststat_variance(c(1, NA, 3), c(0, NaN, 1, 2), 1, 1, na.rm = TRUE), 7 / 32)
})
