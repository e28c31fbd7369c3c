# What the help says of missing values, empty samples and one-point grids, for every moment
# and both methods.
unusual_inputs <- list(
  list(what = "NA in x", x = c(1, NA, 3), y = c(0, 2, 4), expect = c(NaN, NaN, NaN)),
  list(what = "NaN in x", x = c(1, NaN, 3), y = c(0, 2, 4), expect = c(NaN, NaN, NaN)),
  list(what = "NA in y", x = c(1, 2, 3), y = c(0, NA, 4), expect = c(NaN, NaN, NaN)),
  list(what = "NaN in y", x = c(1, 2, 3), y = c(0, NaN, 4), expect = c(NaN, NaN, NaN)),
  list(what = "empty x", x = numeric(0), y = c(0, 2, 4), expect = c(NaN, NaN, NaN)),
  list(what = "empty y", x = c(1, 2, 3), y = numeric(0), expect = c(0, 0, 0)),
  list(what = "one-point y with NA in x", x = c(1, NA), y = 2, expect = c(NaN, 0, 0))
)

test_that("missing values and empty samples give what the help says, with both methods", {
  for (case in unusual_inputs) {
    for (method in c("reference", "fast")) {
      got <- c(teststat_expectation(case$x, case$y, method = method),
               teststat_variance(case$x, case$y, 2, 3, method = method),
               teststat_moment3(case$x, case$y, 2, 3, method = method))
      expect_identical(got, case$expect, label = paste(case$what, method))
      expect_identical(unname(teststat_moments(case$x, case$y, 2, 3, method = method)),
                       case$expect, label = paste(case$what, method, "all three"))
    }
  }
})

test_that("every test stops on a missing value unless `na.rm = TRUE`, which drops them", {
  x <- c(1.5, NA, 4, 2, 8)
  y <- c(3, 7, NaN, 5)
  z <- c(NA, 6, 0.5, 9)
  clean <- list(x = x[!is.na(x)], y = y[!is.na(y)], z = z[!is.na(z)])
  frame <- data.frame(v = c(x, y), g = rep(c("a", "b"), c(length(x), length(y))))
  # each: the call with missing values, and what it gives on the samples without them
  cases <- list(
    list(f = function(...) teststat_test(x, y, ...),
         clean = function() teststat_test(clean$x, clean$y)),
    list(f = function(...) teststat_test(list(x, y, z), ...),
         clean = function() teststat_test(clean)),
    list(f = function(...) teststat_test(v ~ g, data = frame, na.action = na.pass, ...),
         clean = function() teststat_test(clean$x, clean$y)),
    list(f = function(...) teststat_statistic(x, y, ...),
         clean = function() teststat_statistic(clean$x, clean$y)),
    list(f = function(...) teststat_statistic(list(x, y, z), ...),
         clean = function() teststat_statistic(clean)),
    list(f = function(...) teststat_null_moments(x, y, ...),
         clean = function() teststat_null_moments(clean$x, clean$y)),
    list(f = function(...) teststat_null_moments(list(x, y, z), ...),
         clean = function() teststat_null_moments(clean)),
    list(f = function(...) teststat_test_rows(rbind(x, x, deparse.level = 0),
                                             rbind(c(y, 1), c(y, NA)), method = "gamma", ...),
         clean = function() {
           one <- function(y) teststat_test_rows(clean$x, y, method = "gamma")
           both <- rbind(one(c(clean$y, 1)), one(clean$y))
           row.names(both) <- NULL
           both
         })
  )
  for (i in seq_along(cases)) {
    case <- cases[[i]]
    expect_error(case$f(), class = "sorvane_error_argument", regexp = "missing values",
                 label = paste("case", i))
    dropped <- case$f(na.rm = TRUE)
    expected <- case$clean()
    if (inherits(dropped, "htest")) {
      dropped <- dropped[c("statistic", "p.value", "method", "moments")]
      expected <- expected[c("statistic", "p.value", "method", "moments")]
    }
    expect_equal(dropped, expected, tolerance = 1e-12, label = paste("case", i))
  }
  # rows count what is left in each row
  rows <- cases[[8]]$f(na.rm = TRUE)
  expect_identical(rows$obs.x, c(4L, 4L))
  expect_identical(rows$obs.y, c(4L, 3L))
})
