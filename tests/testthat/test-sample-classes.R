# The samples of the test functions: durations in seconds, dates and date-times as their
# numbers, each compared only with its own kind.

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

test_that("dates and date-times are taken as their numbers of days and seconds", {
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

test_that("a POSIXlt is taken as its POSIXct, in two and k samples", {
  times <- as.POSIXct("2024-03-01 12:00:00", tz = "UTC") + c(0, 90, 3600, 7200)
  others <- as.POSIXct("2024-03-01 12:00:00", tz = "UTC") + c(45, 7200, 9000)
  local <- as.POSIXlt(times)
  for (name in names(test_functions)) {
    f <- test_functions[[name]]
    expect_identical(f(local, others), f(times, others), label = name)
    expect_identical(f(others, local), f(others, times), label = name)
  }
  expect_identical(teststat_null_moments(list(local, others, times + 30)),
                   teststat_null_moments(list(times, others, times + 30)))
  # a list of date-times, and a formula with a Date response
  expect_identical(teststat_test(list(a = times, b = local + 10))$p.value,
                   teststat_test(as.double(times), as.double(times) + 10)$p.value)
  days <- data.frame(day = as.Date("2024-01-01") + c(3, 9, 1, 30, 12, 18, 40, 25),
                     group = rep(c("a", "b"), 4))
  expect_identical(teststat_test(day ~ group, data = days)$p.value,
                   teststat_test(as.double(days$day[days$group == "a"]),
                                 as.double(days$day[days$group == "b"]))$p.value)
})

test_that("dates, date-times and durations are compared only with their own kind", {
  # the same ten days as two Dates, and once as date-times: days against seconds before
  dates <- as.Date("2020-01-01") + 0:9
  later <- as.Date("2020-01-05") + 0:9
  expect_equal(teststat_test(dates, later)$p.value, 0.0195, tolerance = 0.01)
  expect_error(teststat_test(as.POSIXct(dates), later), class = "sorvane_error_argument")
  expect_identical(teststat_test(as.POSIXct(dates), as.POSIXct(later))$p.value,
                   teststat_test(unclass(dates) * 86400, unclass(later) * 86400)$p.value)
  times <- as.POSIXct("2020-01-01", tz = "UTC") + 0:9 * 86400
  mins <- as.difftime(c(5, 20, 31), units = "mins")
  expect_error_snapshots({
    teststat_test(times, later)
    teststat_test(later, as.POSIXlt(times))
    teststat_test(dates, 1:10)
    teststat_test(1:10, mins)
    teststat_test(mins, as.Date("2020-01-01") + 1:3)
    teststat_statistic(times, unclass(times))
    teststat_null_moments(mins, c(300, 1200))
    teststat_test(list(a = dates, b = later, c = times))
    teststat_test(list(dates, later, 1:3))
    teststat_statistic(data.frame(when = dates, n = 1:10))
  })
  # a sample of one kind passes as it did, in every function
  expect_identical(teststat_statistic(mins, mins * 2),
                   teststat_statistic(c(300, 1200, 1860), c(600, 2400, 3720)))
})
