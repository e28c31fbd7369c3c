# Calls that would run for minutes are stopped by a time limit as by Ctrl-C, and R carries on.
interrupted_after <- function(expr) {
  setTimeLimit(elapsed = 1, transient = TRUE)
  on.exit(setTimeLimit())
  start <- proc.time()[["elapsed"]]
  # R prints the time-limit error that stops the call; only the condition matters here.
  cond <- NULL
  utils::capture.output(
    cond <- tryCatch(expr, interrupt = identity, error = identity),
    type = "message"
  )
  list(cond = cond, seconds = proc.time()[["elapsed"]] - start)
}

test_that("long variance and third-moment calls stay interruptible", {
  skip_on_cran()
  skip_if_quick()
  x <- runif(50)
  calls <- list(
    variance = function() call_variance(2, 3, x, runif(3e5)),
    moment3 = function() call_moment3(2, 3, x, runif(2e4))
  )
  for (name in names(calls)) {
    got <- interrupted_after(calls[[name]]())
    expect_s3_class(got$cond, "interrupt")
    expect_lt(got$seconds, 2.5)
  }
  # R carries on: the next call works as before
  expect_identical(call_variance(1, 1, c(1, 3), c(0, 1, 2)), 7 / 32)
})
