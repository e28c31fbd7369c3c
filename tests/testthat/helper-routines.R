# The registered routines, called exactly as R code would call them.
call_expectation <- function(x, y) .Call("_Sorvane_TestStatExpectation", x, y, PACKAGE = "Sorvane")
call_variance <- function(p, q, x, y) .Call("_Sorvane_TestStatVariance", p, q, x, y, PACKAGE = "Sorvane")
call_moment3 <- function(p, q, x, y) .Call("_Sorvane_TestStatMoment3", p, q, x, y, PACKAGE = "Sorvane")

# Identical bits, except that any NaN stands for any other: which NaN a computation returns
# follows from how the arithmetic propagates it and is not fixed.
expect_same_bits <- function(actual, expected) {
  if (length(expected) == 1 && is.na(expected)) {
    expect_true(length(actual) == 1 && is.nan(actual) || is.na(actual))
  } else {
    expect_identical(actual, expected)
  }
}

# Memory in use by R objects after a full collection, in bytes.
r_memory_in_use <- function() {
  cells <- gc(full = TRUE)[, "used"]
  sum(cells * c(56, 8))
}

# Under valgrind the suite runs about fifty times slower: SORVANE_QUICK_TESTS=true cuts the
# long loops to a few cases each and skips the tests that time or size things.
quick_tests <- function() identical(Sys.getenv("SORVANE_QUICK_TESTS"), "true")
n_cases <- function(n) if (quick_tests()) min(n, 5) else n
skip_if_quick <- function() skip_if(quick_tests(), "quick test run")

# The routines of the two-sample test's passes.
call_pooled_sums <- function(x, y) .Call("_Sorvane_PooledSums", x, y, PACKAGE = "Sorvane")
call_exact_count <- function(x, y) .Call("_Sorvane_ExactSplitCount", x, y, PACKAGE = "Sorvane")
call_random_count <- function(x, y, B) .Call("_Sorvane_RandomSplitCount", x, y, B, PACKAGE = "Sorvane")
call_sequential_count <- function(x, y, least, most, stop) {
  .Call("_Sorvane_SequentialSplitCount", x, y, as.integer(least), as.integer(most), stop,
        PACKAGE = "Sorvane")
}

# The passes over the rows of two matrices: the sums of each row, and the random-split counts
# of the rows `which`.
call_rows_sums <- function(x, y, na.rm, fourth) {
  .Call("_Sorvane_RowsPooledSums", x, y, na.rm, fourth, PACKAGE = "Sorvane")
}
call_rows_random <- function(x, y, na.rm, which, B, seed, first_row) {
  .Call("_Sorvane_RowsRandomSplitCounts", x, y, na.rm, which, B, seed, first_row, PACKAGE = "Sorvane")
}

# The sampler's raw draws: outputs and states from a state of four hexadecimal words, integers
# below a bound, and the positions of random splits as the passes draw them (the last two seeded
# from R's generator).
call_sampler_steps <- function(state, jumps, count) {
  .Call("_Sorvane_SamplerSteps", state, jumps, count, PACKAGE = "Sorvane")
}
call_sampler_below <- function(bound, count) {
  .Call("_Sorvane_SamplerBelow", bound, count, PACKAGE = "Sorvane")
}
call_sampler_splits <- function(n, k, B) {
  .Call("_Sorvane_SamplerSplits", n, k, B, PACKAGE = "Sorvane")
}

# The routines of the k-sample test's passes: the samples as one vector and their sizes.
call_k_sample_sums <- function(values, sizes) {
  .Call("_Sorvane_KSamplePooledSums", values, sizes, PACKAGE = "Sorvane")
}
call_k_sample_exact <- function(values, sizes) {
  .Call("_Sorvane_KSampleExactCount", values, sizes, PACKAGE = "Sorvane")
}
call_k_sample_random <- function(values, sizes, B) {
  .Call("_Sorvane_KSampleRandomCount", values, sizes, B, PACKAGE = "Sorvane")
}
call_k_sample_sequential <- function(values, sizes, least, most, stop) {
  .Call("_Sorvane_KSampleSequentialCount", values, sizes, as.integer(least), as.integer(most),
        stop, PACKAGE = "Sorvane")
}

# The routines of the four-moment refinement of the gamma approximation.
call_fourth_moment <- function(x, y) .Call("_Sorvane_SplitFourthMoment", x, y, PACKAGE = "Sorvane")
call_chisq_gamma_tail <- function(t, mean, variance, third, fourth, degrees = 1) {
  .Call("_Sorvane_ChisqGammaUpperTail", t, mean, variance, third, fourth, degrees,
        PACKAGE = "Sorvane")
}
call_k_sample_fourth <- function(values, sizes) {
  .Call("_Sorvane_KSampleFourthMoment", values, sizes, PACKAGE = "Sorvane")
}
