# The exact k-sample tail count by branch and bound (src/k_sample_tail_count.cpp) against the
# enumeration of all assignments and closed forms.
call_k_sample_tail <- function(values, sizes, budget) {
  .Call("_Sorvane_KSampleTailCount", values, sizes, as.double(budget), PACKAGE = "Sorvane")
}

test_that("`k_sample_tail_count()` gives the enumeration's count on every design, ties included", {
  set.seed(29)
  draws <- list(normal = function(k) rnorm(k), poisson = function(k) rpois(k, 1),
                binary = function(k) rbinom(k, 1, 0.4), rounded = function(k) round(rnorm(k), 1),
                outliers = function(k) sample(c(0, 1, 5, 100), k, TRUE))
  designs <- lapply(seq_len(n_cases(400)), function(i) {
    k <- sample(2:4, 1)
    sizes <- sample(4, k, TRUE)
    while (sum(sizes) > 11) sizes <- sample(4, k, TRUE)
    draw <- draws[[i %% length(draws) + 1]]
    # shifted samples put the observed assignment in the far tail
    shift <- if (i %% 3 == 0) rep(rexp(k, 0.3), sizes) else 0
    list(values = draw(sum(sizes)) + shift, sizes = sizes)
  })
  designs <- c(designs, list(list(values = c(1, 1, 2, 2, 3, 3, 3), sizes = c(2L, 2L, 3L)),
                             list(values = rep(1, 6), sizes = c(1L, 2L, 3L)),
                             list(values = c(5, 1:4, 6:10), sizes = c(1L, 4L, 5L))))
  for (d in designs) {
    counted <- k_sample_tail_count(d$values, d$sizes, 1e7)
    expect_true(counted$finished, label = deparse1(d))
    expect_identical(counted$count, call_k_sample_exact(d$values, d$sizes), label = deparse1(d))
    expect_equal(counted$log_count, log(counted$count), tolerance = 1e-12, label = deparse1(d))
  }
})

test_that("`k_sample_tail_count()` matches closed forms: separated samples and two values", {
  # separated samples: the permutations of the samples that keep their sizes, and no other
  # assignment, have the largest T_k
  separated <- list(list(sizes = c(5L, 5L, 5L), count = 6),
                    list(sizes = c(20L, 20L, 20L), count = 6),
                    list(sizes = c(12L, 8L, 12L, 8L), count = 4),
                    list(sizes = c(3L, 30L, 7L), count = 1),
                    list(sizes = c(6L, 6L, 6L, 6L), count = 24))
  for (d in separated) {
    values <- 100 * rep(seq_along(d$sizes), d$sizes) + sequence(d$sizes)
    counted <- k_sample_tail_count(values, d$sizes, 1e7)
    expect_true(counted$finished)
    expect_identical(counted$count, d$count)
  }
  # two distinct values: T_k depends on the counts c of zeros in each sample alone, and
  # Z! / prod c_i! (N - Z)! / prod (n_i - c_i)! assignments have them (Z zeros in all)
  two_values <- function(sizes, zeros) {
    n <- sum(sizes)
    s <- function(c) sum((n * c - sizes * sum(zeros))^2 / sizes)
    counts <- count_vectors(sum(zeros), length(sizes))
    counts <- counts[, colSums(counts <= sizes) == length(sizes), drop = FALSE]
    at_least <- apply(counts, 2, s) >= s(zeros) * (1 - 1e-12)
    w <- apply(counts[, at_least, drop = FALSE], 2, function(c) {
      lfactorial(sum(zeros)) - sum(lfactorial(c)) + lfactorial(n - sum(zeros)) -
        sum(lfactorial(sizes - c))
    })
    max(w) + log(sum(exp(w - max(w))))
  }
  set.seed(4)
  for (sizes in list(c(6L, 9L, 5L), c(20L, 25L, 30L), c(4L, 40L, 8L, 12L))) {
    for (shift in c(0, 0.2, 0.4)) {
      zeros <- vapply(seq_along(sizes), function(i) {
        sum(stats::rbinom(sizes[[i]], 1, 0.3 + shift * (i == 1)))
      }, 0)
      values <- unlist(lapply(seq_along(sizes), function(i) {
        rep(c(0, 1), c(zeros[[i]], sizes[[i]] - zeros[[i]]))
      }))
      counted <- k_sample_tail_count(values, sizes, 1e7)
      expect_true(counted$finished)
      expect_equal(counted$log_count, two_values(sizes, zeros), tolerance = 1e-10,
                   label = paste(sizes, collapse = " + "))
    }
  }
})

test_that("`k_sample_tail_count()` agrees with the two-sample count on two samples", {
  for (d in random_pass_cases(n_cases(60), 17, 12)) {
    counted <- k_sample_tail_count(c(d$x, d$y), lengths(list(d$x, d$y)), 1e7)
    two <- tail_split_count(d$x, d$y, 1e7)
    expect_true(counted$finished && two$finished)
    expect_equal(counted$log_count, two$log_count, tolerance = 1e-12, label = deparse1(d))
  }
})

test_that("`k_sample_tail_count()` stops at its budget and says so, from the registered routine", {
  set.seed(8)
  values <- rnorm(30) + rep(c(0, 0.5, 1), each = 10)
  sizes <- c(10L, 10L, 10L)
  stopped <- call_k_sample_tail(values, sizes, 1000)
  expect_identical(stopped[[3]], 0)
  expect_lte(stopped[[4]], 1000)
  # tables of bounds beyond the budget are not even begun
  expect_identical(call_k_sample_tail(values, sizes, 100)[[4]], 0)
  # an empty sample is no sample, and sizes must describe the values
  expect_error(call_k_sample_tail(c(1, 2), c(2L, 0L), 1e6), "at least 1; element 2 is 0",
               class = "sorvane_error_argument")
  expect_error(call_k_sample_tail(c(1, 2), c(1L, 2L), 1e6), "add up",
               class = "sorvane_error_argument")
})
