# teststat_test_rows() with one matrix and a grouping of its columns, data frames of rows, and
# the exact method on rows whose splits are few.

test_that("`teststat_test_rows(x, g)` gives each row's k-sample test", {
  set.seed(21)
  x <- matrix(rexp(8 * 15), 8)
  x[2, ] <- x[2, ] + rep(c(0, 1, 2), each = 5)
  g <- rep(c("lo", "mid", "hi"), each = 5)
  single <- function(i, ...) teststat_test(split(x[i, ], factor(g, unique(g))), ...)
  gamma <- teststat_test_rows(x, g, method = "gamma")
  expect_named(gamma, c("obs.hi", "obs.lo", "obs.mid", "statistic", "p.value", "log.p.value",
                        "method"))
  expect_true(all(gamma[c("obs.hi", "obs.lo", "obs.mid")] == 5))
  for (i in seq_len(nrow(x))) {
    one <- single(i, method = "gamma")
    expect_identical(gamma$statistic[[i]], one$statistic[["T"]])
    expect_identical(gamma$p.value[[i]], one$p.value)
    expect_identical(gamma$log.p.value[[i]], one$log.p.value)
  }
  expect_identical(unique(gamma$method), "gamma")
  # "auto" takes the single test's fitted laws and tail counts where that does not enumerate
  auto <- teststat_test_rows(x, g, seed = 1)
  expect_identical(auto$statistic, gamma$statistic)
  expect_true(all(auto$method %in% c("gamma", "chisq-gamma", "tail", "permutation")))
  for (i in which(auto$method %in% c("gamma", "chisq-gamma", "tail"))) {
    expect_identical(auto$p.value[[i]], single(i)$p.value)
  }
  # groups as a factor, as numbers, in any order of the columns
  shuffle <- sample(ncol(x))
  expect_identical(teststat_test_rows(x[, shuffle], factor(g)[shuffle], method = "gamma"), gamma)
  codes <- match(g, c("hi", "lo", "mid"))
  expect_identical(unname(as.matrix(teststat_test_rows(x, codes, method = "gamma")[4:6])),
                   unname(as.matrix(gamma[4:6])))
})

test_that("k-sample rows draw random assignments from each row's own stream", {
  set.seed(22)
  x <- matrix(rnorm(6 * 12), 6)
  g <- rep(1:3, 4)
  all <- teststat_test_rows(x, g, method = "permutation", B = 499, seed = 5)
  expect_identical(unique(all$method), "permutation")
  first <- teststat_test_rows(x[1:2, ], g, method = "permutation", B = 499, seed = 5)
  rest <- teststat_test_rows(x[3:6, ], g, method = "permutation", B = 499, seed = 5, first_row = 3)
  expect_identical(c(first$p.value, rest$p.value), all$p.value)
  # within Monte Carlo error of the exact p-values of the single test
  exact <- vapply(1:6, function(i) teststat_test(split(x[i, ], g), method = "exact")$p.value, 0)
  expect_true(all(abs(all$p.value - exact) <= 4 * sqrt(exact * (1 - exact) / 499) + 1 / 499))
  # the default seed is one draw of R's generator
  set.seed(23)
  drawn <- teststat_test_rows(x, g, method = "permutation", B = 99)
  set.seed(23)
  expect_identical(teststat_test_rows(x, g, method = "permutation", B = 99,
                                      seed = floor(runif(1) * 2^32))$p.value, drawn$p.value)
})

test_that("two groups of columns are the two-sample rows of the first level against the second", {
  set.seed(24)
  x <- matrix(rnorm(5 * 30), 5, dimnames = list(paste0("gene", 1:5), NULL))
  g <- factor(rep(c("control", "treated"), 15), levels = c("treated", "control"))
  expect_identical(teststat_test_rows(x, g, seed = 3),
                   teststat_test_rows(x[, g == "treated"], x[, g == "control"], seed = 3))
})

test_that("rows whose splits are few are exact, as the single test is", {
  set.seed(25)
  cases <- list(
    one_against_ten = list(x = rbind(rnorm(1), 10), y = rbind(rnorm(10), rnorm(10))),
    five_and_five = list(x = matrix(rnorm(15), 3), y = matrix(rexp(15), 3)),
    three_and_fourteen = list(x = matrix(rnorm(6), 2), y = matrix(rnorm(28), 2))
  )
  for (case in cases) {
    rows <- teststat_test_rows(case$x, case$y)
    expect_identical(unique(rows$method), "exact")
    for (i in seq_len(nrow(case$x))) {
      one <- teststat_test(case$x[i, ], case$y[i, ])
      expect_match(one$method, "exact, over all")
      expect_identical(rows$p.value[[i]], one$p.value)
    }
  }
  # k samples: 2 + 2 + 3 values, 210 assignments
  x <- matrix(rnorm(4 * 7), 4)
  g <- c(1, 1, 2, 2, 3, 3, 3)
  rows <- teststat_test_rows(x, g)
  expect_identical(unique(rows$method), "exact")
  expect_identical(rows$p.value,
                   vapply(1:4, function(i) teststat_test(split(x[i, ], g))$p.value, 0))
  # more splits than that: the rows' other methods
  expect_false(teststat_test_rows(matrix(rnorm(11), 1), matrix(rnorm(11), 1))$method == "exact")
})

test_that("data frames of numeric columns are rows, their row names kept", {
  set.seed(26)
  x <- matrix(rnorm(4 * 6), 4, dimnames = list(letters[1:4], NULL))
  y <- matrix(rpois(4 * 5, 3), 4)
  frame_x <- as.data.frame(x)
  frame_y <- as.data.frame(y)
  frame_y$V2 <- as.integer(frame_y$V2)
  frame_y$V3 <- frame_y$V3 > 2
  y[, 3] <- y[, 3] > 2
  expect_identical(teststat_test_rows(frame_x, frame_y, method = "gamma"),
                   teststat_test_rows(x, y, method = "gamma"))
  # automatic row names are no names
  expect_identical(row.names(teststat_test_rows(frame_y, frame_y, method = "gamma")),
                   as.character(1:4))
  expect_identical(teststat_test_rows(frame_x, rep(1:3, 2), method = "gamma"),
                   teststat_test_rows(x, rep(1:3, 2), method = "gamma"))
})

test_that("k-sample rows drop missing values per row and say which rows had none left", {
  x <- rbind(c(1, 4, 2, 8, 3, 9), c(NA, NA, 2, 8, 3, 9), c(1, NA, 2, 7, 3, NA))
  g <- c(1, 1, 2, 2, 3, 3)
  expect_message(rows <- teststat_test_rows(x, g, na.rm = TRUE, method = "gamma"),
                 class = "sorvane_message_rows_skipped", regexp = "^1 row with no value left in some group")
  expect_identical(rows$obs.1, c(2L, 0L, 1L))
  expect_true(is.na(rows$p.value[[2]]) && is.na(rows$statistic[[2]]))
  expect_identical(rows$p.value[[3]], teststat_test(list(1, c(2, 7), 3), method = "gamma")$p.value)
})

test_that("the groups of the columns are checked", {
  m <- matrix(1:12, 2)
  expect_error_snapshots({
    teststat_test_rows(m, c("a", "b", "c"))
    teststat_test_rows(m, c("a", "b", NA, "a", "b", "a"))
    teststat_test_rows(m, rep("a", 6))
    teststat_test_rows(data.frame(a = 1:2, b = factor(c("u", "v"))), c("g", "h"))
  })
})

test_that("the k-sample rows' routine refuses groups that do not fit its matrix", {
  m <- matrix(c(1.5, 2, 4, 8, 3, 9), 2)
  call_k_rows <- function(group, k) {
    .Call("_Sorvane_KSampleRowsTest", m, group, k, FALSE, 2L, 9999L, NA_real_, 1,
          PACKAGE = "Sorvane")
  }
  expect_error(call_k_rows(c(1L, 2L, 4L), 3L), "`group` must hold codes from 1 to k = 3",
               class = "sorvane_error_argument")
  expect_error(call_k_rows(c(1L, 2L, NA), 3L), "`group` must hold codes from 1 to k = 3",
               class = "sorvane_error_argument")
  expect_error(call_k_rows(c(1L, 2L), 3L), "`group` must give a group for each of the 3 columns",
               class = "sorvane_error_argument")
  # a group without columns leaves every row untested
  out <- call_k_rows(c(1L, 2L, 2L), 3L)
  expect_identical(out$obs[, 3], c(0L, 0L))
  expect_true(all(is.na(out$p_value)))
})
