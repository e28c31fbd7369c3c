# `B`: given with "auto" it selects random splits; with a method that draws none it is refused.

test_that("`B` given while `method` is \"auto\" selects random splits", {
  x <- c(0.3, 1.2, 2.5, 0.8, 1.9)
  y <- c(2.2, 3.1, 2.8, 1.5)
  # "auto" alone enumerates these samples, and on larger ones, far in the tail, sums the share
  # over their paths: neither draws random splits
  expect_match(teststat_test(x, y)$method, "exact")
  expect_match(teststat_test(rep(x, 5), rep(y, 5) + 0:19 / 100)$method, "share over the lattice paths")
  cases <- list(
    list(x = x, y = y, b = 99),
    list(x = rep(x, 5), y = rep(y, 5) + 0:19 / 100, b = 250)
  )
  for (case in cases) {
    set.seed(8)
    by_default <- teststat_test(case$x, case$y, B = case$b)
    set.seed(8)
    by_name <- teststat_test(case$x, case$y, method = "auto", B = case$b)
    set.seed(8)
    permutation <- teststat_test(case$x, case$y, method = "permutation", B = case$b)
    expect_match(by_default$method, sprintf("%d random splits", case$b))
    expect_identical(by_default, permutation)
    expect_identical(by_name, permutation)
  }
})

test_that("`B` given with a method that draws no splits is the package's error", {
  for (method in c("gamma", "exact")) {
    cnd <- expect_error(teststat_test(1:5, 3:9, method = method, B = 999),
                        class = "sorvane_error_argument",
                        regexp = sprintf("`B` sets the number of random splits and cannot be given with `method = \"%s\"`", method))
    expect_identical(conditionCall(cnd), quote(teststat_test(1:5, 3:9, method = method, B = 999)))
  }
  # B left out: those methods run as before
  expect_match(teststat_test(1:5, 3:9, method = "gamma")$method, "gamma")
  expect_match(teststat_test(1:5, 3:9, method = "exact")$method, "exact")
})
