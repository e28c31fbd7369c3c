# The samples of the test functions: durations in seconds, dates and times as their numbers.

test_functions <- list(
  statistic = function(x, y, ...) teststat_statistic(x, y, ...),
  null_moments = function(x, y, ...) teststat_null_moments(x, y, ...),
  p_value = function(x, y, ...) teststat_test(x, y, method = "exact", ...)$p.value
)

test_that("durations are compared in seconds, whatever their units", {
  secs <- c(60, 120, 180, 240)
  cases <- list(
    # equal durations in different units: the samples are one and the same
    list(x = as.difftime(secs, units = "secs"), y = as.difftime(secs / 60, units = "mins"),
         x_secs = secs, y_secs = secs),
    list(x = as.difftime(c(1.5, 2, 0.25), units = "hours"), y = as.difftime(c(100, 30), units = "mins"),
         x_secs = c(5400, 7200, 900), y_secs = c(6000, 1800)),
    list(x = as.difftime(c(1, 2), units = "days"), y = c(86400, 3 * 86400, 5),
         x_secs = c(86400, 2 * 86400), y_secs = c(86400, 3 * 86400, 5)),
    list(x = as.difftime(c(2, NA, 3), units = "weeks"), y = as.difftime(c(20, 1), units = "days"),
         x_secs = c(2, 3) * 604800, y_secs = c(20, 1) * 86400, na.rm = TRUE)
  )
  for (case in cases) {
    na.rm <- isTRUE(case$na.rm)
    for (name in names(test_functions)) {
      f <- test_functions[[name]]
      expect_equal(f(case$x, case$y, na.rm = na.rm), f(case$x_secs, case$y_secs),
                   label = paste(name, deparse(case$x)))
    }
  }
  same <- teststat_test(as.difftime(secs, units = "secs"), as.difftime(secs / 60, units = "mins"))
  expect_identical(unname(same$statistic), 0)
  expect_identical(same$p.value, 1)
})

test_that("dates and times are taken as their numbers of days and seconds", {
  dates <- as.Date("2024-03-01") + c(0, 3, 10, 11)
  later <- as.Date("2024-03-01") + c(2, 20, 31)
  times <- as.POSIXct("2024-03-01 12:00:00", tz = "UTC") + c(0, 90, 3600)
  others <- as.POSIXct("2024-03-01 12:00:00", tz = "UTC") + c(45, 7200)
  cases <- list(list(x = dates, y = later), list(x = times, y = others))
  for (case in cases) {
    for (name in names(test_functions)) {
      f <- test_functions[[name]]
      expect_equal(f(case$x, case$y), f(unclass(case$x), unclass(case$y)),
                   label = paste(name, class(case$x)[[1]]))
    }
  }
  expect_equal(teststat_statistic(dates, later),
               teststat_statistic(as.numeric(dates), as.numeric(later)))
})
