# teststat_test_rows(): one test per row of two matrices, each equal to the single test.

# The single test of every row, its missing values dropped.
single_tests <- function(x, y, method, ...) {
  t(vapply(seq_len(nrow(x)), function(i) {
    r <- teststat_test(x[i, ], y[i, ], method = method, na.rm = TRUE, ...)
    c(statistic = r$statistic[["T"]], p.value = r$p.value)
  }, numeric(2)))
}

expect_relative <- function(actual, expected, tolerance) {
  expect_true(all(abs(actual - expected) <= tolerance * abs(expected)),
              label = sprintf("largest relative difference %.2g",
                              max(abs(actual - expected) / abs(expected))))
}

# Rows of many shapes: missing values, a constant row, rows of a few values, ties, another
# scale, and enough rows of each count for the vectorised pass as well as row by row.
mixed_rows <- function(seed) {
  set.seed(seed)
  x <- matrix(rnorm(60 * 14), 60)
  y <- matrix(rnorm(60 * 11, mean = 0.4), 60)
  x[sample(length(x), 80)] <- NA
  y[sample(length(y), 60)] <- NA
  x[2, ] <- 3
  y[2, ] <- 3
  x[3, ] <- round(x[3, ])
  y[3, ] <- round(y[3, ])
  x[4, -(1:2)] <- NA
  y[4, -1] <- NA
  x[5, -(1:3)] <- NA
  y[5, -(1:2)] <- NA
  x[6, ] <- x[6, ] * 1e120
  y[6, ] <- y[6, ] * 1e120
  x[7, ] <- x[7, ] * 1e-150
  y[7, ] <- y[7, ] * 1e-150
  list(x = x, y = y)
}

test_that("`teststat_test_rows()` with the gamma method gives each row's single test", {
  for (seed in 1:3) {
    s <- mixed_rows(seed)
    rows <- teststat_test_rows(s$x, s$y, method = "gamma", na.rm = TRUE)
    expected <- single_tests(s$x, s$y, "gamma")
    expect_relative(rows$statistic, expected[, "statistic"], 1e-12)
    expect_relative(rows$p.value, expected[, "p.value"], 1e-12)
    expect_identical(rows$obs.x, as.integer(rowSums(!is.na(s$x))))
    expect_identical(rows$obs.y, as.integer(rowSums(!is.na(s$y))))
    expect_identical(rows$method, rep("gamma", 60))
    expect_identical(rows[2, c("statistic", "p.value")], data.frame(statistic = 0, p.value = 1, row.names = 2L))
  }
  # many rows of one count, and one row of many values
  set.seed(4)
  x <- matrix(rnorm(300 * 20), 300)
  y <- matrix(rexp(300 * 25), 300)
  expected <- single_tests(x, y, "gamma")
  rows <- teststat_test_rows(x, y, method = "gamma")
  expect_relative(rows$statistic, expected[, "statistic"], 1e-12)
  expect_relative(rows$p.value, expected[, "p.value"], 1e-12)
  x <- rnorm(500)
  y <- rnorm(400, 0.1)
  long <- teststat_test_rows(x, y, method = "gamma")
  expect_relative(unlist(long[c("statistic", "p.value")]),
                  single_tests(matrix(x, 1), matrix(y, 1), "gamma")[1, ], 1e-12)
})

test_that("`teststat_test_rows()` with \"auto\" agrees with the single test where it takes a gamma method", {
  set.seed(5)
  x <- matrix(rnorm(40 * 16), 40)
  y <- matrix(rnorm(40 * 14), 40)
  x[sample(length(x), 30)] <- NA
  x[1:3, 1] <- 40 # outliers: three moments may not describe these rows
  auto <- teststat_test_rows(x, y, na.rm = TRUE)
  singles <- lapply(seq_len(40), function(i) teststat_test(x[i, ], y[i, ], na.rm = TRUE))
  single_method <- vapply(singles, function(r) r$method, "")
  gamma <- grepl("gamma", single_method)
  refined <- grepl("chi-squared", single_method)
  expect_true(sum(gamma) >= 15)
  expect_true(any(refined))
  # rows where no chi-squared term fits draw random splits, as the single tests do
  expect_true(any(!gamma[-(1:3)]))
  expect_identical(auto$method[gamma], ifelse(refined, "chisq-gamma", "gamma")[gamma])
  expect_relative(auto$p.value[gamma], vapply(singles[gamma], function(r) r$p.value, 0), 1e-12)
  # where the single test draws random splits, so does the row
  expect_identical(auto$method, ifelse(refined, "chisq-gamma", ifelse(gamma, "gamma", "permutation")))
  expect_true(any(auto$method[1:3] == "permutation"))
})

test_that("`teststat_test_rows()` draws random splits row after row as the single test does", {
  set.seed(7)
  x <- matrix(rnorm(6 * 7), 6)
  y <- matrix(rnorm(6 * 6, mean = 0.8), 6)
  x[1, 1:2] <- NA
  b <- 3000
  set.seed(9)
  rows <- teststat_test_rows(x, y, method = "permutation", B = b, na.rm = TRUE)
  set.seed(9)
  expected <- single_tests(x, y, "permutation", B = b)
  expect_identical(rows$p.value, expected[, "p.value"])
  expect_identical(rows$method, rep("permutation", 6))
  # within Monte Carlo error of the exact p-values
  exact <- single_tests(x, y, "exact")[, "p.value"]
  expect_true(all(abs(rows$p.value - exact) <= 4 * sqrt(exact * (1 - exact) / b) + 1 / b))
  # B given with "auto" selects random splits for every row
  set.seed(9)
  expect_identical(teststat_test_rows(x, y, B = b, na.rm = TRUE), rows)
})

test_that("`teststat_test_rows()` gives rows with no value left NA, with one message", {
  x <- rbind(c(1, 2, 3), c(NA, NA, NA), c(4, 5, 6), c(NaN, 1, 2))
  y <- rbind(c(2, 5), c(1, 3), c(NA, NA), c(0, 3))
  msg <- expect_message(rows <- teststat_test_rows(x, y, method = "gamma", na.rm = TRUE),
                        class = "sorvane_message_rows_skipped", regexp = "^2 rows with no value left")
  expect_identical(rows$obs.x, c(3L, 0L, 3L, 2L))
  expect_identical(rows$obs.y, c(2L, 2L, 0L, 2L))
  expect_identical(rows$statistic[2:3], c(NA_real_, NA_real_))
  expect_identical(rows$p.value[2:3], c(NA_real_, NA_real_))
  expect_identical(rows$method, c("gamma", NA, NA, "gamma"))
  expect_equal(rows$p.value[c(1, 4)], c(teststat_test(1:3, c(2, 5), method = "gamma")$p.value,
                                        teststat_test(1:2, c(0, 3), method = "gamma")$p.value),
               tolerance = 1e-12)
  expect_message(teststat_test_rows(x[2, ], y[2, ], na.rm = TRUE),
                 class = "sorvane_message_rows_skipped",
                 regexp = "^1 row with")
  expect_silent(teststat_test_rows(x[-(2:3), ], y[-(2:3), ], na.rm = TRUE))
})

test_that("`teststat_test_rows()` takes integer and logical matrices and a vector as one row, keeping row names", {
  x <- matrix(c(1L, 5L, 2L, 8L, 3L, 9L, 4L, 7L), 2, dimnames = list(c("a", "b"), NULL))
  y <- matrix(c(TRUE, FALSE, TRUE, TRUE, FALSE, FALSE), 2)
  rows <- teststat_test_rows(x, y, method = "gamma")
  expect_identical(rownames(rows), c("a", "b"))
  expect_identical(names(rows), c("obs.x", "obs.y", "statistic", "p.value", "method"))
  expected <- single_tests(x * 1, y * 1, "gamma")
  expect_relative(rows$p.value, expected[, "p.value"], 1e-12)
  one <- teststat_test_rows(c(1, 4, 2, 8), c(3, 9, 5), method = "gamma")
  expect_identical(nrow(one), 1L)
  expect_relative(one$p.value, teststat_test(c(1, 4, 2, 8), c(3, 9, 5), method = "gamma")$p.value, 1e-12)
  expect_identical(nrow(teststat_test_rows(matrix(0, 0, 3), matrix(0, 0, 2))), 0L)
})

test_that("`teststat_test_rows()` checks its arguments", {
  m <- matrix(1:6, 2)
  cases <- list(
    list(call = quote(teststat_test_rows(m, matrix(1:6, 3))),
         regexp = "`x` and `y` must have the same number of rows; `x` has 2, `y` has 3"),
    list(call = quote(teststat_test_rows(m, replace(m, 4, Inf))),
         regexp = "`y` must hold finite values only; row 2 has Inf"),
    list(call = quote(teststat_test_rows(replace(m, 1, -Inf), m)),
         regexp = "`x` must hold finite values only; row 1 has -Inf"),
    list(call = quote(teststat_test_rows(letters, m)),
         regexp = "`x` must be a numeric matrix, not a character vector"),
    list(call = quote(teststat_test_rows(m, as.data.frame(m))),
         regexp = "`y` must be a numeric matrix, not a data frame"),
    list(call = quote(teststat_test_rows(array(1:8, c(2, 2, 2)), m)),
         regexp = "`x` must be a numeric matrix, not an integer array of 3 dimensions"),
    list(call = quote(teststat_test_rows(m, m, method = "exact")),
         regexp = "`method` must be one of \"auto\", \"gamma\", \"permutation\""),
    list(call = quote(teststat_test_rows(m, m, method = "gamma", B = 99)),
         regexp = "`B` sets the number of random splits and cannot be given with `method = \"gamma\"`"),
    list(call = quote(teststat_test_rows(m, m, B = 0)),
         regexp = "`B` must be a single positive whole number"),
    list(call = quote(teststat_test_rows(m)), regexp = "`y` is missing")
  )
  for (case in cases) {
    cnd <- expect_error(eval(case$call), class = "sorvane_error_argument", regexp = case$regexp)
    expect_identical(conditionCall(cnd), case$call)
  }
})

test_that("`teststat_test_rows()` keeps the row names as given, repeated and missing ones too", {
  set.seed(11)
  x <- matrix(rnorm(4 * 12), 4)
  y <- matrix(rnorm(4 * 9, mean = 0.5), 4)
  plain <- teststat_test_rows(x, y, method = "gamma")
  expect_identical(rownames(plain), as.character(1:4))
  cases <- list(
    # unique names: the row names of the result
    list(names = c("a", "b", "c", "d"), column = FALSE),
    list(names = c("", "b", "c", "d"), column = FALSE),
    # repeated gene symbols and missing names, which a data frame cannot hold as row names:
    # a first column, the rows numbered
    list(names = c("g1", "g1", "g2", "g1"), column = TRUE),
    list(names = c("g1", NA, "g2", NA), column = TRUE),
    list(names = c("", "", "g2", "g3"), column = TRUE)
  )
  for (case in cases) {
    named <- x
    rownames(named) <- case$names
    rows <- teststat_test_rows(named, y, method = "gamma")
    if (case$column) {
      expect_identical(rows$name, case$names)
      expect_identical(rows[-1], plain)
    } else {
      expect_identical(rownames(rows), case$names)
      expect_identical(unname(as.list(rows)), unname(as.list(plain)))
    }
  }
  # the example of repeated names, with every method
  named <- matrix(rnorm(40), 2, dimnames = list(c("g1", "g1"), NULL))
  for (method in c("gamma", "auto", "permutation")) {
    rows <- teststat_test_rows(named, matrix(rnorm(30), 2), method = method)
    expect_identical(rows$name, c("g1", "g1"))
    expect_true(all(rows$p.value > 0 & rows$p.value <= 1))
  }
})

test_that("`teststat_test_rows()` checks every argument before it tests any row", {
  started <- 0
  suppressMessages(trace("rows_pooled_sums", tracer = function() started <<- started + 1,
                         where = asNamespace("Sorvane"), print = FALSE))
  on.exit(suppressMessages(untrace("rows_pooled_sums", where = asNamespace("Sorvane"))))
  set.seed(12)
  x <- matrix(rnorm(3 * 10), 3, dimnames = list(c("g1", "g1", NA), NULL))
  y <- matrix(rnorm(3 * 8), 3)
  # each a fault of the last thing that could be checked
  cases <- list(
    quote(teststat_test_rows(x, replace(y, 24, NA))),
    quote(teststat_test_rows(x, replace(y, 24, Inf), na.rm = TRUE)),
    quote(teststat_test_rows(x, y[-1, ])),
    quote(teststat_test_rows(x, y, alternative = "less")),
    quote(teststat_test_rows(x, y, na.rm = NA))
  )
  for (call in cases) {
    cnd <- expect_error(eval(call), class = "sorvane_error_argument")
    expect_identical(conditionCall(cnd), call)
  }
  expect_identical(started, 0)
  # the tracer does count the work of a call that passes
  teststat_test_rows(x, y, method = "gamma")
  expect_identical(started, 1)
})

test_that("`teststat_test_rows()` names what it refuses", {
  m <- matrix(1:6, 2)
  expect_error_snapshots({
    teststat_test_rows(matrix(letters[1:6], 2), m)
    teststat_test_rows(m, array(c(1.5, 2), c(2, 3, 2)))
    teststat_test_rows(m, structure(m, class = "table"))
    teststat_test_rows(replace(m, 4, NA), m)
    teststat_test_rows(m, replace(m, 5, NaN))
    teststat_test_rows(m, replace(m, 4, Inf), na.rm = TRUE)
    teststat_test_rows(m, m, na.rm = "yes")
    teststat_test_rows(m, m, alternative = "greater")
    teststat_test_rows(m, m, exact = TRUE)
  })
})
