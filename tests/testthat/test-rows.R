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

# A table of rows: ties, one value in x or in y, fewer than six values, a constant row,
# missing values, the extremes of scale, an outlier, and one wide row; the rows padded with NA.
row_table <- function() {
  rows <- list(
    list(x = c(1, 1, 2, 5, 5), y = c(1, 2, 3)),
    list(x = 3, y = c(-1, 0, 8, 2.5, 4)),
    list(x = c(2.5, 1, 7, 3, 3, 4), y = 6),
    list(x = 0, y = 1),
    list(x = c(0.1, 0.7), y = c(0.3, 0.5)),
    list(x = c(2, 2, 2), y = c(2, 2)),
    list(x = c(0.4, 1.1, 0.2, 0.9, 50), y = c(0.3, 0.8, 1.5, 0.6, 1.2, 0.1)),
    list(x = 1e-300 * c(1, 2, 3, 7.5), y = 1e-300 * c(4, 5, 6.25, 9, 11)),
    list(x = 1e300 * c(1, 2, 3, 7.5), y = 1e300 * c(4, 5, 6.25, 9, 11)),
    list(x = round(seq(-2, 2, length.out = 30)), y = round(seq(-1, 3, length.out = 25)))
  )
  set.seed(21)
  for (i in 1:6) rows[[length(rows) + 1]] <- list(x = rnorm(sample(3:30, 1)), y = rexp(sample(3:30, 1)))
  rows[[length(rows) + 1]] <- list(x = rnorm(1200), y = rnorm(900, 0.1))
  width_x <- max(lengths(lapply(rows, `[[`, "x")))
  width_y <- max(lengths(lapply(rows, `[[`, "y")))
  # each row's values in scattered columns, NA elsewhere
  pad <- function(v, width) {
    out <- rep(NA_real_, width)
    out[sort(sample(width, length(v)))] <- v
    out
  }
  list(rows = rows,
       x = t(vapply(rows, function(r) pad(r$x, width_x), numeric(width_x))),
       y = t(vapply(rows, function(r) pad(r$y, width_y), numeric(width_y))))
}

# The rows' names of the methods that single tests took.
row_methods <- function(singles) {
  vapply(singles, function(r) {
    if (grepl("chi-squared", r$method)) "chisq-gamma" else if (grepl("three-moment", r$method)) "gamma"
    else if (grepl("exact tail count", r$method)) "tail"
    else if (grepl("importance sampling", r$method)) "importance"
    else if (grepl("share over the lattice paths", r$method)) "paths" else "permutation"
  }, "")
}

# A row takes the single test's method wherever that is a fitted law; where the single test
# takes a tail method or draws, the row's share over paths, on a smaller grid but from fewer
# values on, may take its place, and where the row's grid falls short of T the row counts,
# estimates or draws. Where both take the share or the count, the p-value is the same to the
# bit.
expect_single_rules <- function(rows, singles) {
  single <- row_methods(singles)
  tail_methods <- c("paths", "tail", "importance", "permutation")
  free <- single %in% tail_methods
  expect_identical(rows$method[!free], single[!free])
  expect_true(all(rows$method[free] %in% tail_methods))
  both <- single %in% c("paths", "tail") & rows$method == single
  expect_identical(rows$p.value[both], vapply(singles[both], function(r) r$p.value, 0))
}

test_that("`teststat_test_rows()` gives each row's single test to the bit with the gamma methods", {
  table <- row_table()
  singles <- function(method) lapply(table$rows, function(r) teststat_test(r$x, r$y, method = method))
  for (method in c("gamma", "auto")) {
    set.seed(3)
    rows <- teststat_test_rows(table$x, table$y, method = method, na.rm = TRUE)
    one <- singles(method)
    expect_identical(rows$obs.x, lengths(lapply(table$rows, `[[`, "x")))
    expect_identical(rows$obs.y, lengths(lapply(table$rows, `[[`, "y")))
    expect_identical(rows$statistic, vapply(one, function(r) r$statistic[["T"]], 0))
    fitted <- !rows$method %in% c("permutation", "importance", "paths")
    if (method == "gamma") expect_true(all(fitted))
    expect_identical(rows$p.value[fitted], vapply(one[fitted], function(r) r$p.value, 0))
  }
  # "auto" takes the single test's method wherever the single test does not enumerate, but its
  # grid of the share over paths is smaller
  auto <- teststat_test_rows(table$x, table$y, na.rm = TRUE)
  larger <- which(vapply(table$rows, function(r) choose(length(r$x) + length(r$y), length(r$x)), 0) > 1e6)
  expect_true(length(larger) >= 5)
  expect_single_rules(auto[larger, ], singles("auto")[larger])
  # constant rows: T = 0 and p = 1
  expect_identical(unlist(auto[6, c("statistic", "p.value")], use.names = FALSE), c(0, 1))
})

test_that("`teststat_test_rows()` with the gamma method gives each row's single test, on rows of many shapes", {
  for (seed in 1:3) {
    s <- mixed_rows(seed)
    rows <- teststat_test_rows(s$x, s$y, method = "gamma", na.rm = TRUE)
    expected <- single_tests(s$x, s$y, "gamma")
    expect_identical(rows$statistic, expected[, "statistic"])
    expect_identical(rows$p.value, expected[, "p.value"])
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
  expect_identical(rows$statistic, expected[, "statistic"])
  expect_identical(rows$p.value, expected[, "p.value"])
  x <- rnorm(500)
  y <- rnorm(400, 0.1)
  long <- teststat_test_rows(x, y, method = "gamma")
  expect_identical(unlist(long[c("statistic", "p.value")]),
                   single_tests(matrix(x, 1), matrix(y, 1), "gamma")[1, ])
})

test_that("`teststat_test_rows()` with \"auto\" agrees with the single test where it takes a gamma method", {
  set.seed(5)
  x <- matrix(rnorm(40 * 16), 40)
  y <- matrix(rnorm(40 * 14), 40)
  x[sample(length(x), 30)] <- NA
  x[1:3, 1] <- 40 # outliers: three moments may not describe these rows
  auto <- teststat_test_rows(x, y, na.rm = TRUE)
  singles <- lapply(seq_len(40), function(i) teststat_test(x[i, ], y[i, ], na.rm = TRUE))
  single_method <- row_methods(singles)
  expect_true(sum(single_method %in% c("gamma", "chisq-gamma")) >= 15)
  expect_true(any(single_method == "chisq-gamma"))
  # rows where no chi-squared term fits count the tail or sum the share over paths, as the
  # single tests do, and every row takes the single test's method
  expect_true(any(single_method[-(1:3)] %in% c("tail", "paths")))
  expect_single_rules(auto, singles)
  expect_true(any(auto$method == "paths"))
  fixed <- !auto$method %in% c("permutation", "paths")
  expect_identical(auto$p.value[fixed], vapply(singles[fixed], function(r) r$p.value, 0))
  expect_identical(auto$log.p.value[fixed], vapply(singles[fixed], function(r) r$log.p.value, 0))
  expect_true(any(auto$method[1:3] %in% c("tail", "paths")))
})

test_that("the rows' pass agrees with the R version of the test's passes", {
  set.seed(6)
  for (size in list(c(6, 5), c(20, 25), c(2, 9))) {
    x <- matrix(round(rnorm(40 * size[[1]]), 1), 40)
    y <- matrix(rexp(40 * size[[2]]), 40)
    sums <- call_rows_sums(x, y, FALSE, TRUE)
    reference <- lapply(seq_len(40), function(i) r_version_sums(x[i, ], y[i, ]))
    for (name in c("statistic", "top_share", "scale")) {
      expect_equal(sums[[name]], vapply(reference, function(r) r[[name]], 0), tolerance = 1e-12)
    }
    for (name in c("mean", "variance", "third")) {
      expect_equal(sums[[name]], vapply(reference, function(r) r$permutation[[name]], 0),
                   tolerance = 1e-12)
    }
    # the vectorised R version of many rows of one count
    if (sum(size) >= 6) {
      vectorised <- columns_pooled_sums(rbind(t(x), t(y)), size[[1]], size[[2]])
      for (name in c("statistic", "mean", "variance", "third", "top_share")) {
        expect_equal(sums[[name]], vectorised[[name]], tolerance = 1e-12)
      }
    }
    expect_identical(sums$fourth, vapply(seq_len(40), function(i) call_fourth_moment(x[i, ], y[i, ]), 0))
  }
  # the passes read the rows of y at those of x: other shapes are an error, not a stray read
  expect_error(call_rows_sums(matrix(1, 3), matrix(1, 2), FALSE, FALSE), "same number of rows")
  expect_error(call_rows_random(matrix(1, 3), matrix(1, 2), FALSE, 1:3, 5L, 1, 1), "same number of rows")
})

test_that("`teststat_test_rows()` draws random splits from a stream per row, whatever the chunking", {
  set.seed(7)
  x <- matrix(rnorm(10 * 7), 10)
  y <- matrix(rnorm(10 * 6, mean = 0.8), 10)
  x[1, 1:2] <- NA
  b <- 3000
  rows <- teststat_test_rows(x, y, method = "permutation", B = b, na.rm = TRUE, seed = 42)
  expect_identical(rows$method, rep("permutation", 10))
  # rows 1-5 and 6-10 in two calls, as two processes would run them
  parts <- rbind(
    teststat_test_rows(x[1:5, ], y[1:5, ], method = "permutation", B = b, na.rm = TRUE, seed = 42),
    teststat_test_rows(x[6:10, ], y[6:10, ], method = "permutation", B = b, na.rm = TRUE, seed = 42,
                       first_row = 6))
  expect_identical(parts$p.value, rows$p.value)
  # a row's p-value depends on its own values, the seed and its index alone
  other <- x
  other[-4, ] <- other[-4, ] * 3
  expect_identical(teststat_test_rows(other, y, method = "permutation", B = b, na.rm = TRUE,
                                      seed = 42)$p.value[[4]], rows$p.value[[4]])
  expect_identical(teststat_test_rows(x[4, ], y[4, ], method = "permutation", B = b, seed = 42,
                                      first_row = 4)$p.value, rows$p.value[[4]])
  # rows with the same values but other indices or another seed draw other splits
  twins <- teststat_test_rows(x[c(2, 2, 2), ], y[c(2, 2, 2), ], method = "permutation", B = b, seed = 42)
  expect_identical(length(unique(twins$p.value)), 3L)
  expect_false(identical(teststat_test_rows(x, y, method = "permutation", B = b, na.rm = TRUE,
                                            seed = 43)$p.value, rows$p.value))
  # within Monte Carlo error of the exact p-values
  exact <- single_tests(x, y, "exact")[, "p.value"]
  expect_true(all(abs(rows$p.value - exact) <= 4 * sqrt(exact * (1 - exact) / b) + 1 / b))
  # B given with "auto" selects random splits for every row
  expect_identical(teststat_test_rows(x, y, B = b, na.rm = TRUE, seed = 42), rows)
  # the default seed is one draw of R's generator, so set.seed() fixes it, and it is drawn only
  # where some row draws random splits
  set.seed(9)
  drawn <- teststat_test_rows(x, y, method = "permutation", B = b, na.rm = TRUE)
  set.seed(9)
  expect_identical(teststat_test_rows(x, y, method = "permutation", B = b, na.rm = TRUE,
                                      seed = floor(runif(1) * 2^32)), drawn)
  set.seed(9)
  state <- .Random.seed
  teststat_test_rows(x, y, method = "gamma", na.rm = TRUE)
  expect_identical(.Random.seed, state)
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
  expect_identical(names(rows), c("obs.x", "obs.y", "statistic", "p.value", "log.p.value", "method"))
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
    list(call = quote(teststat_test_rows(m, data.frame(a = 1:2, b = c("u", "v")))),
         regexp = "`y` must be a numeric matrix or a data frame of numeric columns; its column `b` is a character vector"),
    list(call = quote(teststat_test_rows(array(1:8, c(2, 2, 2)), m)),
         regexp = "`x` must be a numeric matrix, not an integer array of 3 dimensions"),
    list(call = quote(teststat_test_rows(m, m, method = "exact")),
         regexp = "`method` must be one of \"auto\", \"gamma\", \"permutation\""),
    list(call = quote(teststat_test_rows(m, m, method = "gamma", B = 99)),
         regexp = "`B` sets the number of random splits and cannot be given with `method = \"gamma\"`"),
    list(call = quote(teststat_test_rows(m, m, B = 0)),
         regexp = "`B` must be a single positive whole number"),
    list(call = quote(teststat_test_rows(m, m, seed = -1)),
         regexp = "`seed` must be a single whole number from 0 to 2\\^53 - 1, not -1"),
    list(call = quote(teststat_test_rows(m, m, seed = 2^53)),
         regexp = "`seed` must be a single whole number from 0 to 2\\^53 - 1"),
    list(call = quote(teststat_test_rows(m, m, seed = c(1, 2))),
         regexp = "`seed` must be a single whole number"),
    list(call = quote(teststat_test_rows(m, m, first_row = 0)),
         regexp = "`first_row` must be a single positive whole number, not 0"),
    list(call = quote(teststat_test_rows(m, m, first_row = 2^53 - 1)),
         regexp = "`first_row` \\+ the number of rows - 1 must be below 2\\^53"),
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
  suppressMessages(trace("rows_test", tracer = function() started <<- started + 1,
                         where = asNamespace("Sorvane"), print = FALSE))
  on.exit(suppressMessages(untrace("rows_test", where = asNamespace("Sorvane"))))
  set.seed(12)
  x <- matrix(rnorm(3 * 10), 3, dimnames = list(c("g1", "g1", NA), NULL))
  y <- matrix(rnorm(3 * 8), 3)
  # each a fault of the last thing that could be checked
  cases <- list(
    quote(teststat_test_rows(x, replace(y, 24, NA))),
    quote(teststat_test_rows(x, replace(y, 24, Inf), na.rm = TRUE)),
    quote(teststat_test_rows(x, y[-1, ])),
    quote(teststat_test_rows(x, y, alternative = "less")),
    quote(teststat_test_rows(x, y, na.rm = NA)),
    quote(teststat_test_rows(x, y, seed = 0.5)),
    quote(teststat_test_rows(x, y, first_row = -3))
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
