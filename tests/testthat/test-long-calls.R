test_that("a long reference computation says so first, in a message that can be muffled", {
  x <- c(1, 2, 3)
  y <- as.double(1:5000)
  # the handler exits before the computation starts
  expect_snapshot(tryCatch(teststat_moment3(x, y, 2, 3),
                           sorvane_message_long_call = conditionMessage))
  expect_silent(teststat_moment3(x, y, 2, 3, method = "fast"))
  old <- options(Sorvane.long_call_seconds = 0)
  on.exit(options(old))
  expect_message(teststat_variance(x, c(0, 2), 2, 3), class = "sorvane_message_long_call")
  expect_silent(suppressMessages(teststat_moments(x, c(0, 2), 2, 3)))
  expect_silent(teststat_moments(x, c(0, 2), 2, 3, method = "fast"))
})

test_that("calls below the quick limits are estimated to take under a second", {
  # announce_long_call() skips the estimate for them, so the limits must stay within it
  lim <- quick_call_limits
  expect_lt(reference_seconds(c("expectation", "variance", "moment3"), lim[["n"]], lim[["m"]]), 1)
})
