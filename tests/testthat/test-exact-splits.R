# The exact p-value, by the compiled walk over all splits, against the R version's enumeration.
test_that("exact p-values are the R version's, ties between splits included", {
  cases <- c(pass_cases[-c(13, 14)], random_pass_cases(n_cases(80), 41, 8))
  for (case in cases) {
    expect_identical(teststat_test(case$x, case$y, method = "exact")$p.value,
                     r_version_exact_p_value(case$x, case$y), label = deparse1(case))
  }
})

test_that("splits that equal T only up to rounding count, however they are reached", {
  # integers and mirror images make many splits with the same statistic from other sums
  set.seed(42)
  cases <- list(list(x = c(1, 2, 2, 3, 5, 8), y = c(8, 5, 3, 2, 2, 1, 4)),
                list(x = c(0.1, 0.2, 0.3, 0.7), y = c(0.4, 0.5, 0.6, 0.8, 0.9)),
                list(x = sample(0:3, 9, TRUE), y = sample(0:3, 8, TRUE)))
  for (case in cases) {
    expect_identical(teststat_test(case$x, case$y, method = "exact")$p.value,
                     r_version_exact_p_value(case$x, case$y))
    expect_identical(teststat_test(case$y, case$x, method = "exact")$p.value,
                     teststat_test(case$x, case$y, method = "exact")$p.value)
  }
})

test_that("the walk visits every split once", {
  # T = 0: every split counts
  expect_identical(teststat_test(c(1, 2, 3, 1, 2, 3), c(3, 2, 1), method = "exact")$p.value, 1)
  expect_identical(teststat_test(c(1:5, 1:5), 1:5, method = "exact")$p.value, 1)
  # complete separation of equal samples: the observed split and its complement
  expect_identical(teststat_test(1:6, 7:12, method = "exact")$p.value, 2 / choose(12, 6))
  expect_identical(teststat_test(100, 1:40, method = "exact")$p.value, 1 / 41)
})
