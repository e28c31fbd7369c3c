# Every routine and every failing conversion under gctorture: an object left unprotected would
# be collected at the next allocation and show as a wrong value or a crash.
test_that("the routines give the same results under gctorture", {
  skip_on_cran()
  calls <- list(
    function() call_expectation(c(3, 1, 2), c(0.5, 2.5, 1)),
    function() call_expectation(1:4, c(TRUE, FALSE)),
    function() call_variance(2L, 3.5, c(1, 2, 4), c(0, 2, 3)),
    function() call_variance(1, 1, 1:3, as.raw(0:2)),
    function() call_moment3(2, TRUE, c(1, 2, 4), c(0, 2, 3)),
    function() call_moment3(1L, 2, c(1, NA), 0:2),
    function() teststat_moments(c(1, 2, 3), c(0, 1, 2), 2, 3, method = "fast"),
    function() call_pooled_sums(c(3, 1, 2, 5, 4), c(0.5, 2.5, 1, 7)),
    function() call_exact_count(c(3, 1, 2), c(0.5, 2.5, 1, 7)),
    function() {
      set.seed(1)
      call_random_count(c(3, 1, 2), c(0.5, 2.5, 1, 7), 20L)
    },
    function() call_k_sample_sums(c(3, 1, 2, 5, 4, 0.5, 2.5), c(2L, 3L, 2L)),
    function() call_k_sample_exact(c(3, 1, 2, 5, 4, 0.5, 2.5), c(2L, 3L, 2L)),
    function() {
      set.seed(1)
      call_k_sample_random(c(3, 1, 2, 5, 4, 0.5, 2.5), c(2L, 3L, 2L), 20L)
    },
    function() teststat_test(list(c(3, 1), c(2, 5, 4), c(0.5, 2.5)))$p.value,
    function() call_rows_sums(matrix(c(3, 1, NA, 5, 4, 2), 2), matrix(c(0.5, 2.5, 1, 7), 2), TRUE, TRUE),
    function() call_rows_random(matrix(c(3, 1, NA, 5, 4, 2), 2), matrix(c(0.5, 2.5, 1, 7), 2), TRUE,
                                2:1, 20L, 5, 3)
  )
  failing <- list(
    function() call_expectation("a", 1),
    function() call_expectation(1, list()),
    function() call_variance(1, 1:2, 1, 1),
    function() call_variance("p", 1, 1, 1),
    function() call_moment3(1, 1, 1, NULL),
    function() call_moment3(1, 1, 1, 1e10i),
    function() call_expectation(1:2^31, 1),
    function() call_pooled_sums(1, list()),
    function() call_random_count(1, 2, "B"),
    function() call_k_sample_sums(1:3, c(1L, 1L)),
    function() call_k_sample_random(1:3, 3L, "B"),
    function() call_rows_sums(1:3, matrix(1, 3), FALSE, FALSE),
    function() call_rows_sums(matrix(1, 3), matrix(1, 2), FALSE, FALSE),
    function() call_rows_random(matrix(1, 2), matrix(1, 2), FALSE, 1L, "B", 1, 1)
  )
  outcome <- function(f) tryCatch(f(), error = conditionMessage, warning = conditionMessage)
  normal <- lapply(c(calls, failing), outcome)
  gctorture(TRUE)
  tortured <- lapply(c(calls, failing), outcome)
  gctorture(FALSE)
  expect_identical(tortured, normal)
})
