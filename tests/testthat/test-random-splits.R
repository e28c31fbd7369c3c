# Random splits in compiled code: the same draws as their R transcription, and R's generator.
test_that("random splits count what the R version counts on the same draws", {
  for (case in c(pass_cases[-c(13, 14)], random_pass_cases(n_cases(20), 51, 30))) {
    set.seed(52)
    got <- teststat_test(case$x, case$y, method = "permutation", B = 200)$p.value
    set.seed(52)
    # never below the observed split's own share of all splits
    expected <- max((1 + r_version_random_count(case$x, case$y, 200)) / 201,
                    1 / choose(length(case$x) + length(case$y), length(case$x)))
    expect_identical(got, expected, label = deparse1(case))
  }
})

test_that("random splits follow set.seed() and leave the generator where they drew it", {
  x <- c(0.4, 1.1, 0.2, 0.9, 2.5)
  y <- c(0.3, 0.8, 1.5, 0.6, 1.2, 0.1)
  set.seed(53)
  first <- teststat_test(x, y, method = "permutation", B = 999)$p.value
  after <- runif(1)
  set.seed(53)
  expect_identical(teststat_test(x, y, method = "permutation", B = 999)$p.value, first)
  expect_identical(runif(1), after)
  # a different stream gives other splits, within Monte Carlo error of the exact p-value
  exact <- teststat_test(x, y, method = "exact")$p.value
  set.seed(54)
  b <- 20000
  perm <- teststat_test(x, y, method = "permutation", B = b)$p.value
  expect_lt(abs(perm - exact), 4 * sqrt(exact * (1 - exact) / b))
})
