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
