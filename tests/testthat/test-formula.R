# The formula method: `value ~ group` with data, subset and na.action, as stats:::t.test.formula.

test_that("`teststat_test()` on a formula tests the first level's values against the second's", {
  by_supp <- split(ToothGrowth$len, ToothGrowth$supp)
  r <- teststat_test(len ~ supp, data = ToothGrowth)
  expect_s3_class(r, "htest")
  expect_identical(r$data.name, "len by supp")
  expected <- teststat_test(by_supp$OJ, by_supp$VC)
  expect_identical(r[c("statistic", "p.value", "method", "moments")],
                   expected[c("statistic", "p.value", "method", "moments")])
  # found in the formula's environment without `data`, and named as the formula names them
  len <- ToothGrowth$len
  dose <- ToothGrowth$dose
  # (its p-value is estimated over random exchanges: the same seed gives the same draws)
  set.seed(1)
  by_formula <- teststat_test(len ~ I(dose > 1))$p.value
  set.seed(1)
  expect_identical(by_formula, teststat_test(len[dose <= 1], len[dose > 1])$p.value)
  expect_identical(teststat_test(len ~ I(dose > 1))$data.name, "len by I(dose > 1)")
})

test_that("`teststat_test()` on a formula applies subset and na.action before taking the levels", {
  tooth <- ToothGrowth
  half <- tooth[tooth$dose == 0.5, ]
  cases <- list(
    # a subset of the rows
    list(actual = teststat_test(len ~ supp, data = tooth, subset = dose == 0.5),
         x = half$len[half$supp == "OJ"], y = half$len[half$supp == "VC"]),
    # a group of three levels with one left out: the unused level is dropped
    list(actual = teststat_test(len ~ factor(dose), data = tooth, subset = dose != 1),
         x = tooth$len[tooth$dose == 0.5], y = tooth$len[tooth$dose == 2]),
    # missing values, in the response and in the group, dropped by the default na.action
    list(actual = teststat_test(len ~ supp, data = within(tooth, {
           len[1:3] <- NA
           supp[40] <- NA
         })),
         x = tooth$len[tooth$supp == "OJ" & seq_len(60) != 40],
         y = tooth$len[tooth$supp == "VC" & seq_len(60) > 3])
  )
  for (case in cases) {
    expected <- teststat_test(case$x, case$y)
    expect_identical(case$actual$statistic, expected$statistic)
    expect_identical(case$actual$p.value, expected$p.value)
  }
  expect_identical(cases[[2]]$actual$data.name, "len by factor(dose)")
  # a matrix as data, as t.test() takes it
  m <- cbind(value = c(1, 4, 2, 8, 5, 7), group = c(1, 1, 1, 2, 2, 2))
  expect_identical(teststat_test(value ~ group, data = m)$p.value,
                   teststat_test(c(1, 4, 2), c(8, 5, 7))$p.value)
  expect_error(teststat_test(len ~ supp, data = within(tooth, len[1] <- NA), na.action = na.fail),
               regexp = "missing values")
})

test_that("`teststat_test()` on a formula passes method, B and na.rm on", {
  set.seed(3)
  r <- teststat_test(len ~ supp, data = ToothGrowth, method = "permutation", B = 199)
  by_supp <- split(ToothGrowth$len, ToothGrowth$supp)
  set.seed(3)
  expect_identical(r$p.value, teststat_test(by_supp$OJ, by_supp$VC, method = "permutation",
                                            B = 199)$p.value)
  expect_match(teststat_test(len ~ supp, data = ToothGrowth, method = "gamma")$method, "gamma")
  with_na <- data.frame(v = c(1, NA, 3, 4, 8, 9), g = rep(c("a", "b"), each = 3))
  expect_identical(teststat_test(v ~ g, data = with_na, na.action = na.pass, na.rm = TRUE)$p.value,
                   teststat_test(c(1, 3), c(4, 8, 9))$p.value)
})

test_that("`teststat_test()` on a formula refuses what it cannot test, naming the user's call", {
  tooth <- ToothGrowth
  cases <- list(
    list(call = quote(teststat_test(len ~ supp, data = tooth, subset = supp == "VC")),
         regexp = "`supp` must have at least two levels in the data after `subset` and `na.action`, not 1 \\(\"VC\"\\)"),
    list(call = quote(teststat_test(len ~ supp + dose, data = tooth)),
         regexp = "exactly one grouping variable on its right side, not 2"),
    list(call = quote(teststat_test(len ~ 1, data = tooth)),
         regexp = "exactly one grouping variable on its right side, not 0"),
    list(call = quote(teststat_test(~ supp, data = tooth)),
         regexp = "`formula` must be a two-sided formula"),
    list(call = quote(teststat_test(as.character(len) ~ supp, data = tooth)),
         regexp = "response `as.character\\(len\\)` of `formula` must be a numeric vector, not a character vector"),
    list(call = quote(teststat_test(supp ~ len > 20, data = tooth)),
         regexp = "response `supp` of `formula` must be a numeric vector, not a factor"),
    list(call = quote(teststat_test(I(len / 0) ~ supp, data = tooth)),
         regexp = "must hold finite values only"),
    list(call = quote(teststat_test(len ~ supp, data = tooth, method = "gamma", B = 99)),
         regexp = "`B` sets the number of random splits and cannot be given with `method = \"gamma\"`"),
    list(call = quote(teststat_test(len ~ supp, data = tooth, method = "exac")),
         regexp = "`method` must be one of"),
    list(call = quote(teststat_test(len ~ supp, data = tooth, alternative = "less")),
         regexp = "Unknown argument: `alternative`")
  )
  for (case in cases) {
    cnd <- expect_error(eval(case$call), class = "sorvane_error_argument", regexp = case$regexp)
    expect_identical(conditionCall(cnd), case$call)
  }
})

test_that("`teststat_test()` on a formula keeps an explicit NA level of the group as a group", {
  d <- data.frame(v = c(1, 5, 2, 8, 3, 9, 4, 7, 6.5, 0.5),
                  g = c("a", "a", NA, NA, "a", NA, "b", "b", "b", NA))
  with_level <- transform(d, g = addNA(factor(g)))
  cases <- list(
    # the NA level is a third group, after "a" and "b"
    list(actual = teststat_test(v ~ g, data = with_level),
         expected = teststat_test(list(d$v[d$g %in% "a"], d$v[d$g %in% "b"], d$v[is.na(d$g)]))),
    # two groups: "a" and the NA level
    list(actual = teststat_test(v ~ g, data = with_level, subset = !g %in% "b"),
         expected = teststat_test(d$v[d$g %in% "a"], d$v[is.na(d$g)])),
    # without the level, the default na.action drops the observations with a missing group
    list(actual = teststat_test(v ~ g, data = d),
         expected = teststat_test(d$v[d$g %in% "a"], d$v[d$g %in% "b"])),
    # missing groups that na.pass keeps are dropped by na.rm = TRUE, as missing values are
    list(actual = teststat_test(v ~ g, data = d, na.action = na.pass, na.rm = TRUE),
         expected = teststat_test(d$v[d$g %in% "a"], d$v[d$g %in% "b"]))
  )
  for (case in cases) {
    expect_identical(case$actual[c("statistic", "p.value", "method", "moments")],
                     case$expected[c("statistic", "p.value", "method", "moments")])
  }
  expect_match(cases[[1]]$actual$method, "^3-sample")
  expect_identical(cases[[1]]$actual$data.name, "v by g")
  expect_error_snapshots({
    teststat_test(v ~ g, data = d, na.action = na.pass)
    teststat_test(v ~ g, data = transform(d[!is.na(d$g), ], v = replace(v, 1, NA)),
                  na.action = na.pass)
  })
})
