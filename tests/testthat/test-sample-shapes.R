# Samples of the test functions are vectors: a matrix is refused rather than flattened.

shape_functions <- list(
  teststat_test = function(x, y) teststat_test(x, y, method = "exact")$p.value,
  teststat_statistic = teststat_statistic,
  teststat_null_moments = teststat_null_moments
)

test_that("a matrix of several rows and columns is refused as a sample", {
  values <- c(0.5, 2, 1.25, 3, 4.5, 0.75)
  samples <- list(matrix(values, 2), matrix(values, 3), array(c(values, values), c(2, 3, 2)),
                  array(values, c(1, 2, 3)))
  shapes <- c("2 x 3 matrix", "3 x 2 matrix", "2 x 3 x 2 array", "1 x 2 x 3 array")
  for (name in names(shape_functions)) {
    f <- shape_functions[[name]]
    for (k in seq_along(samples)) {
      expect_error(f(samples[[k]], 1:4), class = "sorvane_error_argument",
                   regexp = sprintf("`x` must be a vector, not a %s; .*`teststat_test_rows\\(\\)`.*`as.vector\\(x\\)`",
                                    shapes[[k]]))
      expect_error(f(1:4, samples[[k]]), class = "sorvane_error_argument",
                   regexp = sprintf("`y` must be a vector, not a %s", shapes[[k]]))
    }
  }
})

test_that("a one-row or one-column matrix and a one-dimensional array are vectors", {
  x <- c(0.5, 2, 1.25, 3)
  y <- c(1, 4.5, 0.75)
  for (name in names(shape_functions)) {
    f <- shape_functions[[name]]
    expected <- f(x, y)
    for (shaped in list(matrix(x, 1), matrix(x, ncol = 1), array(x), array(x, c(1, 4, 1)))) {
      expect_identical(f(shaped, y), expected, label = paste(name, deparse(dim(shaped))))
      expect_identical(f(y, shaped), f(y, x), label = paste(name, deparse(dim(shaped))))
    }
  }
})
