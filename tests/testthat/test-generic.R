# teststat_test() as an S3 generic: the default method keeps the arguments and checks of the
# function, and its errors name the call the user wrote.

test_that("`teststat_test()` errors name the user's call, called as the generic or the method", {
  cases <- list(
    quote(teststat_test(1:3, letters)),
    quote(teststat_test(1:3, 1:3, method = "exac")),
    quote(teststat_test(1:3, 1:3, B = 0)),
    quote(teststat_test(1:3, c(1, NA))),
    quote(teststat_test(1:15, 1:15, method = "exact")),
    quote(teststat_test(c(-1e308, rep(1e308, 50)), c(rep(-1e308, 50), 1e308))),
    quote(teststat_test.default(1:3, letters)),
    quote(Sorvane::teststat_test(1:3, letters))
  )
  for (call in cases) {
    cnd <- expect_error(eval(call), class = "sorvane_error_argument")
    expect_identical(conditionCall(cnd), call)
  }
})

test_that("`teststat_test()` refuses arguments it does not know rather than ignoring them", {
  # arguments of other tests get a hint (the whole messages are snapshots in test-teststat_test.R)
  cases <- list(
    list(call = quote(teststat_test(1:3, 4:6, alternative = "less")),
         regexp = "^Unknown argument: `alternative`\\. The test is two-sided"),
    list(call = quote(teststat_test(1:3, 4:6, exact = TRUE)),
         regexp = "^Unknown argument: `exact`\\. For the exact .* use `method = \"exact\"`\\.$"),
    list(call = quote(teststat_test(list(1:3, 4:6, 7:9), exact = FALSE)),
         regexp = "^Unknown argument: `exact`\\. `method = \"auto\"` \\(the default\\)"),
    list(call = quote(teststat_test(1:3, 4:6, "gamma", 99, FALSE, FALSE, 0.9, 7, level = 0.9)),
         regexp = "^Unknown arguments: `7`, `level`\\.$")
  )
  for (case in cases) {
    cnd <- expect_error(eval(case$call), class = "sorvane_error_argument", regexp = case$regexp)
    expect_identical(conditionCall(cnd), case$call)
  }
  expect_identical(teststat_test.default(c(1, 5, 2), c(4, 8)), teststat_test(c(1, 5, 2), c(4, 8)))
})
