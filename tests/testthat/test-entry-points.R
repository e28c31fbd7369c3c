# What a caller of the registered routines sees: conversions, errors and what a call leaves behind.

not_compatible <- c("Rcpp::not_compatible", "C++Error", "error", "condition")

expect_not_compatible <- function(expr, message) {
  err <- tryCatch(expr, error = identity)
  expect_s3_class(err, "error")
  expect_identical(class(err), not_compatible)
  expect_identical(conditionMessage(err), message)
}

type_message <- function(type, target = "double") {
  sprintf("Not compatible with requested type: [type=%s; target=%s].", type, target)
}

test_that("samples of types other than numeric are refused, y before x", {
  bad <- list(NULL = NULL, character = "a", list = list(1), closure = function() 1,
              environment = globalenv(), symbol = quote(a))
  for (type in names(bad)) {
    expect_not_compatible(call_expectation(bad[[type]], 1), type_message(type))
    expect_not_compatible(call_expectation(1, bad[[type]]), type_message(type))
    expect_not_compatible(call_variance(1, 1, bad[[type]], 1:2), type_message(type))
    expect_not_compatible(call_moment3(1, 1, 1:2, bad[[type]]), type_message(type))
  }
  # both bad: y is converted first
  expect_not_compatible(call_expectation("a", NULL), type_message("NULL"))
  expect_not_compatible(call_variance(1, 1, "a", list()), type_message("list"))
  # a bad sample is reported before a bad scalar
  expect_not_compatible(call_moment3("a", 1, 1, NULL), type_message("NULL"))
})

test_that("logical, integer, complex and raw samples count as their double values", {
  x <- c(1, 0, 1, 1, 0)
  y <- c(0, 1, 0.5)
  expect_identical(call_expectation(as.logical(x), y), call_expectation(x, y))
  expect_identical(call_expectation(as.integer(x), as.complex(y)), call_expectation(x, y))
  expect_identical(call_variance(2, 3, as.raw(x), y), call_variance(2, 3, x, y))
  expect_identical(call_moment3(2, 3, 1:10, 0:3), call_moment3(2, 3, as.double(1:10), 0:3))
  expect_true(is.nan(call_expectation(c(TRUE, NA), 0)))
})

test_that("zero-length samples are accepted and attributes play no part", {
  expect_identical(call_expectation(numeric(0), integer(0)), 0)
  expect_identical(call_variance(1, 1, logical(0), numeric(0)), 0)
  x <- structure(c(1, 2, 3), names = c("a", "b", "c"), class = "odd")
  y <- matrix(c(1.5, 2.5), 1, 2)
  expect_identical(call_expectation(x, y), call_expectation(c(1, 2, 3), c(1.5, 2.5)))
  expect_identical(call_expectation(factor(c("b", "a")), 1), call_expectation(c(2, 1), 1))
})

test_that("every result is an attribute-free double of length one", {
  results <- list(call_expectation(1:3, 2), call_expectation(numeric(0), 1),
                  call_variance(1, 1, c(1, NA), 0:2), call_moment3(NA, 1, 1:2, 0:2))
  for (r in results) {
    expect_type(r, "double")
    expect_length(r, 1)
    expect_null(attributes(r))
  }
})

test_that("the caller's y is left unchanged", {
  y <- c(3, 1, 2)
  keep <- y + 0
  call_expectation(c(2, 5), y)
  call_variance(2, 3, c(2, 5), y)
  call_moment3(2, 3, c(2, 5), y)
  expect_identical(y, keep)
})

test_that("scalar parameters are checked for length before type", {
  extent <- function(n) sprintf("Expecting a single value: [extent=%d].", n)
  for (call in list(call_variance, call_moment3)) {
    expect_not_compatible(call(c(1, 2), 1, 1, 1), extent(2))
    expect_not_compatible(call(1, NULL, 1, 1), extent(0))
    expect_not_compatible(call(numeric(0), 1, 1, 1), extent(0))
    expect_not_compatible(call(c("a", "b"), 1, 1, 1), extent(2))
  }
  expect_not_compatible(call_variance("a", 1, 1, 1), type_message("character", "integer"))
  expect_not_compatible(call_moment3(1, "a", 1, 1), type_message("character", "double"))
  expect_not_compatible(call_moment3(1, list(1), 1, 1), type_message("list", "double"))
  # two bad scalars: q is converted first
  expect_not_compatible(call_variance(c(1, 2), "a", 1, 1), type_message("character", "integer"))
  expect_not_compatible(call_moment3("a", 1:3, 1, 1), extent(3))
})

test_that("scalar parameters follow R's coercion rules", {
  x <- c(1, 2, 4)
  y <- c(0, 2, 3)
  expect_identical(call_variance(2.9, 3.99, x, y), call_variance(2L, 3L, x, y))
  expect_identical(call_variance(TRUE, 2 + 0i, x, y), call_variance(1L, 2L, x, y))
  expect_identical(call_moment3(2L, TRUE, x, y), call_moment3(2, 1, x, y))
  expect_true(is.na(call_moment3(NA_real_, 2, x, y)))
  # R's integer NA arrives as -2147483648 and is given no special treatment
  expect_type(call_variance(NA, 2L, x, y), "double")
})

test_that("a warning turned error inside a conversion leaves nothing behind", {
  withr_warn <- function(expr) {
    old <- options(warn = 2)
    on.exit(options(old))
    expr
  }
  # y is converted (and held) before x's coercion warns; 1e10 is out of integer range.
  err <- tryCatch(withr_warn(call_expectation(c(1i, 2), 1)), error = identity)
  expect_match(conditionMessage(err), "imaginary parts discarded in coercion")
  err <- tryCatch(withr_warn(call_variance(1e10, 1, 1, 1)), error = identity)
  expect_match(conditionMessage(err), "NAs introduced by coercion to integer range")
  caught <- tryCatch(call_moment3(1, 1, 1, 2i), warning = identity)
  expect_s3_class(caught, "simpleWarning")

  y <- runif(2e4)
  before <- r_memory_in_use()
  for (k in seq_len(n_cases(2000))) {
    try(withr_warn(call_expectation(complex(real = 1, imaginary = k), y + k)), silent = TRUE)
    try(withr_warn(call_variance(1e10, 1, y + k, y)), silent = TRUE)
  }
  # a leak would keep 4000 vectors of 160 kB each alive
  expect_lt(r_memory_in_use() - before, 20e6)
})

test_that("failing calls leave R's random-number state and memory as they were", {
  x <- runif(1e4)
  set.seed(42)
  seed <- .Random.seed
  before <- r_memory_in_use()
  for (k in seq_len(n_cases(3000))) {
    try(call_expectation(x + k, "a"), silent = TRUE)
    try(call_moment3(list(), 1, x + k, x), silent = TRUE)
    try(call_variance(1, 1:2, x, x + k), silent = TRUE)
  }
  expect_identical(.Random.seed, seed)
  expect_lt(r_memory_in_use() - before, 20e6)
  call_moment3(2, 3, 1:5, 0:4)
  expect_identical(.Random.seed, seed)
})

test_that("a sample whose expansion fails in R leaves nothing behind", {
  # compact sequences, double and integer (the latter coerced to a compact double sequence),
  # expand when bound; under a memory limit R's allocation fails there
  compact <- list(as.double(1:2e8), 1:2e8)
  old <- mem.maxVSize()
  on.exit(mem.maxVSize(old))
  mem.maxVSize(r_memory_in_use() / 2^20 + 300)
  before <- r_memory_in_use()
  for (k in seq_len(n_cases(200))) {
    err <- tryCatch(call_expectation(compact[[k %% 2 + 1]], runif(1e5)), error = identity)
  }
  mem.maxVSize(old)
  expect_match(conditionMessage(err), "vector memory")
  # a leak would keep the fresh y of every call alive: 160 MB in all
  expect_lt(r_memory_in_use() - before, 20e6)
})

test_that("a random-number state that cannot be written back fails the call cleanly", {
  set.seed(7)
  lockBinding(".Random.seed", globalenv())
  on.exit(unlockBinding(".Random.seed", globalenv()))
  # closing the scope fails on the way out of a successful call: R's error, nothing kept
  expect_error(call_expectation(c(1, 2, 3), 2), "locked binding")
  # on the way out of a failed call the call's own error is what the caller sees
  err <- tryCatch(call_variance(1, 1, 1, "a"), error = identity)
  expect_s3_class(err, "Rcpp::not_compatible")
  calls <- function(count) {
    for (k in seq_len(count)) {
      try(call_expectation(c(1, 2, 3), k), silent = TRUE)
      try(call_moment3(1, 1, list(), k), silent = TRUE)
    }
  }
  calls(n_cases(500)) # R's own first-use allocations
  before <- r_memory_in_use()
  calls(n_cases(5000))
  # a leak would keep each successful call's result alive: about 600 kB
  expect_lt(r_memory_in_use() - before, 150e3)
})

test_that("long vectors are refused before their data are touched", {
  # 1:2^31 is an ALTREP sequence: no memory is allocated unless its data are asked for.
  long <- 1:2^31
  err <- tryCatch(call_expectation(long, 1), error = identity)
  expect_identical(class(err), c("std::length_error", "C++Error", "error", "condition"))
  expect_match(conditionMessage(err), "Long vectors are not supported: a sample has 2147483648 elements")
  expect_error(call_variance(1, 1, 1, long), "Long vectors are not supported")
})

# The routines of the test's passes, called directly: input that the R functions refuse gives
# numbers (NaN or meaningless ones) and never a crash; conversions fail as the frame says.
test_that("the passes' routines accept NaN, Inf and empty samples without failing", {
  samples <- list(numeric(0), NaN, c(1, NaN, 3), c(-Inf, 2), c(Inf, Inf, 1), NA_real_, 1:3,
                  c(TRUE, FALSE, TRUE), c(1e308, -1e308, 0))
  for (x in samples) {
    for (y in samples) {
      sums <- call_pooled_sums(x, y)
      expect_identical(length(sums), 9L)
      expect_true(is.double(call_exact_count(x, y)))
      count <- call_random_count(x, y, 5L)
      expect_true(is.na(count) || (count >= 0 && count <= 5))
      fourth <- call_fourth_moment(x, y)
      expect_true(is.double(fourth) && length(fourth) == 1)
      tail <- call_chisq_gamma_tail(sums[[1]], sums[[4]], sums[[5]], sums[[6]], fourth)
      expect_true(is.na(tail) || (tail >= 0 && tail <= 1))
    }
  }
  expect_identical(call_random_count(1:3, 4:6, 0L), 0)
  expect_identical(call_random_count(1:3, 4:6, -4L), 0)
  for (values in samples) {
    for (sizes in list(length(values), c(0L, length(values)), c(length(values), 0L, 0L))) {
      expect_identical(length(call_k_sample_sums(values, sizes)), 6L)
      expect_true(is.double(call_k_sample_exact(values, sizes)))
      count <- call_k_sample_random(values, sizes, 5L)
      expect_true(is.na(count) || (count >= 0 && count <= 5))
    }
  }
  expect_identical(call_k_sample_random(1:6, c(2L, 2L, 2L), 0L), 0)
})

test_that("the k-sample routines refuse sizes that do not describe the values", {
  for (sizes in list(c(2L, 2L), c(-1L, 6L), c(NA, 3L), integer(0))) {
    err <- tryCatch(call_k_sample_sums(c(1, 2, 3, 4, 5), sizes), error = identity)
    expect_s3_class(err, "error")
    expect_match(conditionMessage(err), "sample sizes must")
    expect_error(call_k_sample_exact(c(1, 2, 3, 4, 5), sizes), "sample sizes must")
    expect_error(call_k_sample_random(c(1, 2, 3, 4, 5), sizes, 3L), "sample sizes must")
  }
  expect_not_compatible(call_k_sample_sums(1:3, "a"), type_message("character", "integer"))
  expect_not_compatible(call_k_sample_exact(NULL, 3L), type_message("NULL"))
})

test_that("the passes' routines convert their arguments as the other routines do", {
  expect_not_compatible(call_pooled_sums(1, "a"), type_message("character"))
  expect_not_compatible(call_exact_count(NULL, 1), type_message("NULL"))
  expect_not_compatible(call_random_count(1, 2, 1:2), "Expecting a single value: [extent=2].")
  expect_not_compatible(call_fourth_moment(1, "a"), type_message("character"))
  expect_not_compatible(call_chisq_gamma_tail(1, 2, 3, 4, numeric(0)),
                        "Expecting a single value: [extent=0].")
  expect_not_compatible(call_chisq_gamma_tail("1", 2, 3, 4, 5), type_message("character"))
  expect_identical(call_pooled_sums(1:4, c(TRUE, FALSE)), call_pooled_sums(c(1, 2, 3, 4), c(1, 0)))
})

test_that("only the routines that draw at random take up R's random-number state", {
  set.seed(61)
  call_pooled_sums(1:5, 6:10)
  call_exact_count(1:5, 6:10)
  call_fourth_moment(1:5, 6:10)
  expect_identical(runif(1), {set.seed(61); runif(1)})
  set.seed(61)
  call_random_count(1:5, 6:10, 3L)
  expect_false(identical(runif(1), {set.seed(61); runif(1)}))
  set.seed(61)
  call_k_sample_sums(1:6, c(2L, 2L, 2L))
  call_k_sample_exact(1:6, c(2L, 2L, 2L))
  expect_identical(runif(1), {set.seed(61); runif(1)})
  set.seed(61)
  call_k_sample_random(1:6, c(2L, 2L, 2L), 3L)
  expect_false(identical(runif(1), {set.seed(61); runif(1)}))
})
