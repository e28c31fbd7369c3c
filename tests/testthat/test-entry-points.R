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

# The routines of the test's passes, called directly: what the R functions would refuse, the
# routines refuse too, with the package's error naming the argument, before any work.
argument_error <- c("sorvane_error_argument", "C++Error", "error", "condition")

expect_argument_error <- function(expr, message) {
  err <- tryCatch(expr, error = identity)
  expect_identical(class(err), argument_error)
  expect_match(conditionMessage(err), message, fixed = TRUE)
}

# Calls routine with its arguments of helper-fuzz.R, those of `args` replaced.
call_routine <- function(routine, ...) {
  args <- utils::modifyList(routine_arguments[[routine]], list(...), keep.null = TRUE)
  do.call(.Call, c(list(routine), unname(args), PACKAGE = "Sorvane"), quote = TRUE)
}

two_sample_routines <- c(
  "_Sorvane_EverySplitAtLeast", "_Sorvane_ExactSplitCount", "_Sorvane_ExchangeTailEstimate",
  "_Sorvane_PathTailShare", "_Sorvane_PooledSums", "_Sorvane_RandomSplitCount",
  "_Sorvane_SequentialSplitCount", "_Sorvane_SplitFourthMoment", "_Sorvane_TailSplitCount",
  "_Sorvane_TwoSampleTest")
k_sample_routines <- c(
  "_Sorvane_KSampleExactCount", "_Sorvane_KSampleFourthMoment", "_Sorvane_KSamplePathTailShare",
  "_Sorvane_KSamplePooledSums", "_Sorvane_KSampleRandomCount", "_Sorvane_KSampleSequentialCount", "_Sorvane_KSampleTailCount",
  "_Sorvane_KSampleTest")

test_that("the passes' routines refuse empty samples and values that are not finite", {
  bad <- list(
    list(numeric(0), "`%s` must hold at least one value."),
    list(NaN, "`%s` must hold finite values only; element 1 is NaN."),
    list(c(1, NaN, 3), "`%s` must hold finite values only; element 2 is NaN."),
    list(c(-Inf, 2), "`%s` must hold finite values only; element 1 is -Inf."),
    list(c(1, 2, Inf), "`%s` must hold finite values only; element 3 is Inf."),
    list(NA_real_, "`%s` must hold finite values only; element 1 is NA."),
    list(c(TRUE, NA), "`%s` must hold finite values only; element 2 is NA.")
  )
  for (routine in two_sample_routines) {
    for (case in bad) {
      expect_argument_error(call_routine(routine, x = case[[1]]), sprintf(case[[2]], "x"))
      expect_argument_error(call_routine(routine, y = case[[1]]), sprintf(case[[2]], "y"))
    }
  }
  for (routine in k_sample_routines) {
    for (case in bad[-1]) {
      values <- c(case[[1]], seq_len(8 - length(case[[1]])))
      expect_argument_error(call_routine(routine, values = values), sprintf(case[[2]], "values"))
    }
  }
  # a sample of one value, and logical or integer ones, are samples
  expect_identical(length(call_pooled_sums(1, 2)), 9L)
  expect_identical(call_pooled_sums(1:4, c(TRUE, FALSE)), call_pooled_sums(c(1, 2, 3, 4), c(1, 0)))
  # B = 0 draws no split
  expect_identical(call_random_count(1:3, 4:6, 0L), 0)
  expect_identical(call_k_sample_random(1:6, c(2L, 2L, 2L), 0L), 0)
})

test_that("the k-sample routines refuse sizes that do not describe the values", {
  cases <- list(
    list(c(2L, 2L), "`sizes` must add up to the 5 values of `values`, not 4."),
    list(c(3L, 3L), "`sizes` must add up to the 5 values of `values`, not 6."),
    list(c(-1L, 6L), "`sizes` must hold whole numbers of at least 1; element 1 is -1."),
    list(c(5L, 0L), "`sizes` must hold whole numbers of at least 1; element 2 is 0."),
    list(c(NA, 3L), "`sizes` must hold whole numbers of at least 1; element 1 is NA."),
    list(integer(0), "`sizes` must hold at least one sample size.")
  )
  for (routine in k_sample_routines) {
    for (case in cases) {
      expect_argument_error(call_routine(routine, values = c(1, 2, 3, 4, 5), sizes = case[[1]]),
                            case[[2]])
    }
  }
  expect_not_compatible(call_k_sample_sums(1:3, "a"), type_message("character", "integer"))
  expect_not_compatible(call_k_sample_exact(NULL, 3L), type_message("NULL"))
})

test_that("the routines refuse scalars out of range before any cast, index or allocation", {
  # routine, argument, value, message; each was a crash, a write past the heap or a cast out of
  # range before the routines checked them
  rows <- "_Sorvane_RowsRandomSplitCounts"
  cases <- list(
    list("_Sorvane_PathTailShare", "bins_per_mean", NaN, "`bins_per_mean` must be a number from 2^-20 to 2^20, not NaN."),
    list("_Sorvane_PathTailShare", "bins_per_mean", -3, "not -3."),
    list("_Sorvane_PathTailShare", "bins_per_mean", 0, "not 0."),
    list("_Sorvane_PathTailShare", "bins_per_mean", Inf, "not Inf."),
    list("_Sorvane_PathTailShare", "most_bins", -5L, "`most_bins` must be a whole number from 2 to 2^24, not -5."),
    list("_Sorvane_PathTailShare", "most_bins", NA_integer_, "not NA."),
    list("_Sorvane_PathTailShare", "most_bins", .Machine$integer.max, "not 2147483647."),
    list("_Sorvane_PathTailShare", "means", -1, "`means` must be NaN (the observed statistic) or a number from 0 to 2^20, not -1."),
    list("_Sorvane_PathTailShare", "means", -Inf, "not -Inf."),
    list("_Sorvane_PathTailShare", "means", Inf, "not Inf."),
    list("_Sorvane_TailSplitCount", "budget", NaN, "`budget` must be a number of at least 0, not NaN."),
    list("_Sorvane_KSampleTailCount", "budget", -1, "`budget` must be a number of at least 0, not -1."),
    list("_Sorvane_ExchangeTailEstimate", "budget", Inf, "`budget` must be a number from 0 to 2^53, not Inf."),
    list("_Sorvane_ExchangeTailEstimate", "target", 0, "`target` must be a positive number, not 0."),
    list("_Sorvane_ExchangeTailEstimate", "deep_target", NaN, "`deep_target` must be a positive number, not NaN."),
    list("_Sorvane_ExchangeTailEstimate", "least", -1, "`least` must be a number from 0 to 2^53, not -1."),
    list("_Sorvane_TwoSampleTest", "method", 5L, "`method` must be a method code from 1 to 4 (auto, gamma, exact, permutation), not 5."),
    list("_Sorvane_KSampleTest", "method", NA_integer_, "`method` must be a method code from 1 to 4"),
    list("_Sorvane_TwoSampleTest", "B", 0L, "`B` must be a whole number of at least 1, not 0."),
    list("_Sorvane_RandomSplitCount", "B", -4L, "`B` must be a whole number of at least 0, not -4."),
    list("_Sorvane_SequentialSplitCount", "least", -1L, "`least` must be a whole number of at least 0, not -1."),
    list("_Sorvane_KSampleSequentialCount", "most", 4L, "`most` must be a whole number of at least `least` (5), not 4."),
    list("_Sorvane_SequentialSplitCount", "stop", NaN, "`stop` must be a number of at least 0, not NaN."),
    list("_Sorvane_ChisqGammaUpperTail", "t", Inf, "`t` must be a finite number or NaN, not Inf."),
    list("_Sorvane_ChisqGammaLogUpperTail", "degrees", 1.5, "`degrees` must be a whole number of at least 1, not 1.5."),
    list(rows, "seed", NaN, "`seed` must be a whole number from 0 to 2^53 - 1, not NaN."),
    list(rows, "seed", Inf, "not Inf."),
    list(rows, "seed", -1, "not -1."),
    list(rows, "seed", 2.5, "not 2.5."),
    list(rows, "seed", 2^53, "not 9.00719925474099e+15."),
    list(rows, "first_row", NaN, "`first_row` must be a whole number from 1 whose last row (first_row + rows - 1) is below 2^53, not NaN."),
    list(rows, "first_row", 0, "not 0."),
    list(rows, "first_row", 2^53 - 1, "not 9.00719925474099e+15."),
    list(rows, "which", c(1L, NA), "`which` must hold row numbers, not NA (element 2)."),
    list(rows, "na_rm", NA, "`na_rm` must be TRUE or FALSE, not NA."),
    list(rows, "B", -1L, "`B` must be a whole number of at least 0, not -1."),
    list(rows, "y", matrix(1, 3, 2), "`x` and `y` must have the same number of rows; `x` has 2, `y` has 3."),
    list(rows, "x", matrix(c(1, NA, 2, 3), 2), "`x` must hold finite values only; row 2 has NA."),
    list("_Sorvane_RowsPooledSums", "y", matrix(c(1, 2, -Inf, 3), 2), "`y` must hold finite values only; row 1 has -Inf."),
    list("_Sorvane_RowsPooledSums", "fourth", NA, "`fourth` must be TRUE or FALSE, not NA."),
    list("_Sorvane_RowsTest", "seed", -Inf, "`seed` must be a whole number from 0 to 2^53 - 1, not -Inf."),
    list("_Sorvane_RowsTest", "method", 3L, "`method` must be a method code of 1, 2 or 4 (auto, gamma, permutation), not 3."),
    list("_Sorvane_SamplerSplits", "n", 0L, "`n` must be a whole number of at least 1, not 0."),
    list("_Sorvane_SamplerSplits", "k", 7L, "`k` must be a whole number from 0 to `n` (6), not 7."),
    list("_Sorvane_SamplerSplits", "B", .Machine$integer.max, "`k` x `B` = 4294967294 positions; at most 2147483647 are supported."),
    list("_Sorvane_SamplerBelow", "bound", 2^32, "`bound` must be a whole number from 1 to 2^32 - 1, not 4294967296."),
    list("_Sorvane_SamplerBelow", "count", -1L, "`count` must be a whole number of at least 0, not -1."),
    list("_Sorvane_SamplerSteps", "state", c("1", "2", "3"), "`state` must hold four hexadecimal words, not 3 strings."),
    list("_Sorvane_SamplerSteps", "state", c("1", "2", "3", "g"), "`state` must hold words of 1 to 16 hexadecimal digits; element 4 is not one."),
    list("_Sorvane_SamplerSteps", "state", c("0", "00", "0", "0"), "`state` must not be all zero"),
    list("_Sorvane_SamplerSteps", "count", .Machine$integer.max, "`count` must be a whole number from 0 to (2^31 - 1) / 5, not 2147483647.")
  )
  for (case in cases) {
    args <- stats::setNames(list(case[[3]]), case[[2]])
    expect_argument_error(do.call(call_routine, c(list(case[[1]]), args)), case[[4]])
  }
  # a grid too large for the states of x, refused before it is allocated
  expect_argument_error(call_routine("_Sorvane_PathTailShare", x = seq_len(200), most_bins = 2^19),
                        "`most_bins` = 524288 grid points for the 200 values of `x` take 105382290 cells")
  # NaN is the rows' default seed, drawn from R's generator where a row draws
  expect_type(call_routine("_Sorvane_RowsTest", seed = NaN, method = 4L)$seed, "double")
})

test_that("two samples of one value each have the estimate over exchanges of every split", {
  # the observed split and its mirror image: p = 1, without a draw
  set.seed(4)
  e <- call_routine("_Sorvane_ExchangeTailEstimate", x = 1, y = 2)
  expect_identical(e, c(0, 0, 0, 0))
  expect_identical(call_routine("_Sorvane_ExchangeTailEstimate", x = 5, y = 5), c(0, 0, 0, 0))
})

test_that("samples of more values together than the passes count are refused before they are bound", {
  # ALTREP sequences: binding one would take 8 GB or more as doubles
  half <- 1:2^30
  most <- 1:.Machine$integer.max
  before <- r_memory_in_use()
  for (routine in two_sample_routines) {
    expect_argument_error(call_routine(routine, x = half, y = half),
                          "The samples hold 2147483648 values together; at most 2147483647 are supported.")
  }
  expect_argument_error(call_routine("_Sorvane_PooledSums", x = 0.5, y = most),
                        "The samples hold 2147483648 values together")
  expect_lt(r_memory_in_use() - before, 1e6)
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
