# Long calls poll R as R code does: a time limit stops them with R's time-limit error (a user
# interrupt, in the same place, with R's interrupt), and R carries on.
stopped_after <- function(expr) {
  setTimeLimit(elapsed = 1, transient = TRUE)
  on.exit(setTimeLimit())
  start <- proc.time()[["elapsed"]]
  cond <- tryCatch(expr, interrupt = identity, error = identity)
  list(cond = cond, seconds = proc.time()[["elapsed"]] - start)
}

test_that("long calls stop at a time limit with R's error, within about a second", {
  skip_on_cran()
  skip_if_quick()
  x <- runif(50)
  # each of the last two runs for several seconds when nothing polls
  big <- runif(6e7)
  calls <- list(
    variance = function() call_variance(2, 3, x, runif(3e5)),
    moment3 = function() call_moment3(2, 3, x, runif(2e4)),
    # one pass per grid point over a large sample, and a merge of two large ones
    variance_scan = function() call_variance(2, 3, big, runif(24)),
    expectation = function() call_expectation(big, big),
    # the test's passes: many random splits, many exact splits
    random_splits = function() call_random_count(x, runif(1e4), 1e6L),
    exact_splits = function() call_exact_count(1:17, 18:34),
    # random splits of many rows
    rows_random = function() call_rows_random(matrix(x, 10, 5), matrix(x, 10, 5), FALSE, 1:10,
                                              1e8L, 1, 1),
    # the fourth moment's pass over the gaps after the sort
    fourth_moment = function() call_fourth_moment(big, x),
    # and those of k samples: 4e8 assignments of 7 + 7 + 7 values
    random_assignments = function() call_k_sample_random(runif(3e4), c(1e4L, 1e4L, 1e4L), 1e6L),
    exact_assignments = function() call_k_sample_exact(runif(21), c(7L, 7L, 7L))
  )
  for (name in names(calls)) {
    got <- stopped_after(calls[[name]]())
    expect_true(inherits(got$cond, "error") && grepl("time limit", conditionMessage(got$cond)),
                label = paste(name, "stopped by R's time-limit error"))
    expect_lt(got$seconds, 2.5, label = name)
  }
  # R carries on: the next call works as before
  expect_identical(call_variance(1, 1, c(1, 3), c(0, 1, 2)), 7 / 32)
})
