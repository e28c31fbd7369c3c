# The habits users bring from other tests: group codes as `y`, the arguments of other tests, the
# empty levels of split() and the formula's missing values.

test_that("`teststat_test()` warns where `y` looks like the group codes of `x`", {
  set.seed(3)
  v <- rnorm(55)
  g <- rep(1:2, c(30, 25))
  expect_snapshot(warning_report(teststat_test(v, g)))
  # the warning is the package's, from the user's call, and the test still runs as asked
  cnd <- expect_warning(teststat_test(v, as.double(g)), class = "sorvane_warning_group_codes")
  expect_identical(conditionCall(cnd), quote(teststat_test(v, as.double(g))))
  expect_identical(suppressWarnings(teststat_test(v, g, method = "gamma"))$p.value,
                   suppressWarnings(teststat_test(v, as.double(g), method = "gamma"))$p.value)
  codes <- list(
    three = rep(1:3, c(10, 20, 25)),
    shuffled = sample(rep(1:2, c(30, 25))),
    ten = rep(1:10, c(10, rep(5, 9))),
    fast_path = as.double(rep(2:1, c(30, 25)))
  )
  for (y in codes) expect_warning(teststat_test(v, y), class = "sorvane_warning_group_codes")
})

test_that("genuine integer samples of other shapes get no warning", {
  set.seed(4)
  cases <- list(
    counts = list(x = rnorm(40), y = rpois(40, 3)),          # a 0 among the values
    gap = list(x = rnorm(20), y = rep(c(1, 3), 10)),         # no 2
    eleven = list(x = rnorm(22), y = rep(1:11, 2)),          # more than 10 codes
    once = list(x = rnorm(6), y = c(1, 1, 2, 2, 3, 4)),      # codes seen once
    lengths = list(x = rnorm(30), y = rep(1:2, 10)),         # not as long as x
    both = list(x = rep(1:3, 10), y = rep(1:3, each = 10)),  # x holds such codes too
    scores = list(x = rnorm(20), y = rep(c(1.5, 2), 10)),    # not whole numbers
    logical = list(x = rnorm(20), y = rep(c(TRUE, FALSE), 10))
  )
  for (case in cases) {
    expect_no_warning(teststat_test(case$x, case$y))
    expect_no_warning(teststat_test(case$x, case$y, method = "gamma"))
  }
})

test_that("`alternative = \"two.sided\"` is accepted, other alternatives refused", {
  x <- c(1.5, 2, 4, 7, 3)
  y <- c(5, 6.5, 8, 9)
  reference <- teststat_test(x, y)
  for (f in list(function(...) teststat_test(x, y, ...),
                 function(...) teststat_test(list(x, y), ...))) {
    r <- f(alternative = "two.sided")
    expect_identical(r$p.value, reference$p.value)
    expect_identical(r$alternative, "two-sided")
  }
  d <- data.frame(v = c(x, y), g = rep(c("a", "b"), c(5, 4)))
  expect_identical(teststat_test(v ~ g, data = d, alternative = "two.sided")$p.value,
                   reference$p.value)
  for (other in list("less", "greater", "two-sided", c("two.sided", "less"))) {
    expect_error(teststat_test(x, y, alternative = other), class = "sorvane_error_argument",
                 regexp = "^Unknown argument: `alternative`")
  }
})

test_that("the arguments of other tests get a hint of what the package offers instead", {
  x <- c(1.5, 2, 4, 7, 3)
  y <- c(5, 6.5, 8, 9)
  m <- matrix(c(x, y), 3)
  expect_error_snapshots({
    teststat_test(x, y, exact = TRUE)
    teststat_test(x, y, exact = FALSE)
    teststat_test(x, y, paired = TRUE)
    teststat_test(x, y, alternative = "less")
    teststat_test(x, y, alternative = "two.sided", paired = TRUE, exact = FALSE)
    teststat_test_rows(m, m, conf.int = TRUE)
    teststat_test_rows(m, m, alternative = "greater")
  })
  expect_identical(teststat_test_rows(m, m, method = "gamma", alternative = "two.sided"),
                   teststat_test_rows(m, m, method = "gamma"))
})

test_that("an empty sample of a list gets a hint on split()'s empty levels", {
  v <- c(1, 5, 2, 8, 3, 9)
  g <- factor(c("a", "a", "b", "b", "a", "b"), levels = c("a", "b", "c"))
  expect_error_snapshots({
    teststat_test(split(v, g))
    teststat_test(list(v, numeric(0), v))
  })
  expect_identical(teststat_test(split(v, g, drop = TRUE))$p.value,
                   teststat_test(split(v, droplevels(g)))$p.value)
})

test_that("the formula's missing values are named as the user wrote the response", {
  d <- data.frame(len = c(1, NA, 3, 4, 8, 9, 2), supp = c("a", "a", "b", "b", "b", "a", "a"))
  expect_error_snapshots({
    teststat_test(len ~ supp, data = d, na.action = na.pass)
    teststat_test(log(len) ~ supp, data = d, na.action = na.pass)
  })
  expect_identical(teststat_test(len ~ supp, data = d, na.action = na.pass, na.rm = TRUE)$p.value,
                   teststat_test(len ~ supp, data = d)$p.value)
})
