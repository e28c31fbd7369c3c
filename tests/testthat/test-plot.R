# plot() of a test result: the samples' empirical distribution functions and the region between.

# Draws `expr` on a PNG device in a temporary file and returns its value and visibility.
draw_to_file <- function(expr) {
  file <- tempfile(fileext = ".png")
  grDevices::png(file)
  on.exit({
    grDevices::dev.off()
    unlink(file)
  })
  withVisible(expr)
}

test_that("`plot()` draws a test result and returns it invisibly", {
  set.seed(13)
  results <- list(
    two = teststat_test(rnorm(12), rnorm(9, 1)),
    formula = teststat_test(len ~ supp, data = ToothGrowth),
    k = teststat_test(weight ~ feed, data = chickwts, method = "gamma"),
    ties = teststat_test(c(1, 1, 1), c(1, 1)),
    one_value = teststat_test(5, c(1, 2, 9)),
    interval = teststat_test(rnorm(6), rnorm(6), conf.int = TRUE, B = 99)
  )
  for (r in results) {
    shown <- draw_to_file(plot(r))
    expect_false(shown$visible)
    expect_identical(shown$value, r)
  }
  shown <- draw_to_file(plot(results$two, col = "red", legend = NULL, main = "mine", lty = 1))
  expect_false(shown$visible)
  # the legend names the samples as the data name does
  x <- c(1.5, 2, 7)
  y <- c(3, 4.5)
  expect_named(teststat_test(x, y)$samples, c("x", "y"))
  expect_named(teststat_test(x, y, method = "gamma")$samples, c("x", "y"))
  expect_named(results$formula$samples, c("OJ", "VC"))
  expect_named(teststat_test(list(a = x, b = y))$samples, c("a", "b"))
  expect_null(names(teststat_test(list(x, y, x + 1))$samples))
})

test_that("the steps drawn are the samples' empirical distribution functions, whose squared gap is the estimate", {
  set.seed(14)
  cases <- list(
    two = list(rnorm(8), rexp(11)),
    ties = list(c(1, 2, 2, 3), c(2, 2, 4)),
    k = list(a = rnorm(5), b = rnorm(7, 1), c = runif(6))
  )
  for (samples in cases) {
    steps <- Sorvane:::ecdf_steps(samples)
    # at the middle of each horizontal segment, each column is that sample's ecdf()
    flat <- which(diff(steps$x) > 0)
    middle <- (steps$x[flat] + steps$x[flat + 1]) / 2
    for (i in seq_along(samples)) {
      expect_equal(steps$y[flat, i], stats::ecdf(samples[[i]])(middle))
    }
    expect_equal(steps$pooled[flat], stats::ecdf(unlist(samples))(middle))
    squared <- if (length(samples) == 2L) {
      sum(diff(steps$x) * (steps$y[-nrow(steps$y), 1] - steps$y[-nrow(steps$y), 2])^2)
    } else {
      sizes <- lengths(samples)
      gaps <- (steps$y - steps$pooled)[-nrow(steps$y), ]
      sum(diff(steps$x) * (gaps^2 %*% sizes)) / sum(sizes)
    }
    expect_equal(squared, teststat_test(samples, method = "gamma")$estimate[[1]],
                 tolerance = 1e-12)
  }
})

test_that("`plot()` refuses a result without its samples", {
  r <- teststat_test(1:5, 3:9)
  r$samples <- NULL
  expect_error_snapshots({
    plot(r)
  })
})
