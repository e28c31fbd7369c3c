test_that("`teststat_moment3()` returns the routine's value unchanged", {
  cases <- list(
    list(x = 1:3, y = 0:2, p = 1, q = 1),
    list(x = c(1, 2, 4), y = c(0, 2, 3), p = 2.5, q = 3L),
    list(x = c(5, 1, 4, 1), y = c(3, 0, 2), p = 0.5, q = 7),
    list(x = c(1, 2), y = 1, p = 2, q = 2),
    list(x = numeric(0), y = c(0, 1), p = 2, q = 2)
  )
  for (case in cases) {
    expect_identical(teststat_moment3(case$x, case$y, case$p, case$q),
                     call_moment3(case$p, case$q, case$x, case$y), label = deparse(case))
  }
})

test_that("`teststat_moment3()` checks its arguments", {
  expect_error_snapshots({
    teststat_moment3(list(), 1, 1, 1)
    teststat_moment3(1, 1, "1", 1)
    teststat_moment3(1, 1, 1, numeric(0))
    teststat_moment3(1, 1, NaN, 1)
    teststat_moment3(1, 1, 1, -Inf)
  })
})

test_that("`teststat_moment3()` drops missing values only when asked", {
  expect_true(is.na(teststat_moment3(1:3, c(0, NA, 1, 2), 1, 1)))
  expect_identical(teststat_moment3(c(1, 2, NA, 3), c(0, NA, 1, 2), 1, 1, na.rm = TRUE),
                   teststat_moment3(1:3, 0:2, 1, 1))
})
