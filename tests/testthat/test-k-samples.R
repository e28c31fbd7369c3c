# k samples: a list of samples as the first argument, with `y` left out.

# Small designs with ties within and between samples, N below and above the six values from
# which the moments come from kernels rather than enumeration.
small_designs <- list(
  three = list(c(1, 2, 2.5), c(0.5, 3), c(1.7, 4, 2)),
  ties = list(c(1, 2, 2), c(2, 3), c(1, 1, 5)),
  singletons = list(c(0.3, 1, 4), 2, c(1.5, 2.5, 6.5)),
  four = list(c(0, 1), c(1, 3), 2.5, c(-1, 0.5)),
  tiny = list(1, c(2, 4), 3),
  unequal = list(c(0.1, 0.2, 0.9, 3, 3), 7, c(-2, 0.4))
)

test_that("T_k is its definition, and T for two samples", {
  set.seed(71)
  designs <- c(small_designs, list(
    wide = list(rnorm(40), rexp(25) * 100, round(rnorm(30), 1), c(rep(0, 10), 1e6))
  ))
  for (s in designs) {
    expect_equal(teststat_statistic(s), defined_k_statistic(s), tolerance = 1e-13)
  }
  x <- rnorm(13)
  y <- rexp(8)
  expect_equal(defined_k_statistic(list(x, y)), teststat_statistic(x, y), tolerance = 1e-13)
  expect_identical(teststat_statistic(list(rep(2, 3), 2, c(2, 2))), 0)
})

test_that("a list of two samples gives the two-sample results", {
  set.seed(72)
  x <- rnorm(9)
  y <- rnorm(6, 1)
  expect_identical(teststat_statistic(list(x, y)), teststat_statistic(x, y))
  for (null in c("permutation", "resampling")) {
    expect_identical(teststat_null_moments(list(x, y), null = null),
                     teststat_null_moments(x, y, null = null))
  }
  for (method in c("auto", "gamma", "exact")) {
    expect_identical(teststat_test(list(a = x, b = y), method = method)[1:4],
                     teststat_test(x, y, method = method)[1:4])
  }
  set.seed(1)
  r <- teststat_test(data.frame(x = x[1:6], y = y), B = 499)
  set.seed(1)
  expect_identical(r$p.value, teststat_test(x[1:6], y, B = 499)$p.value)
  expect_identical(r$data.name, "x and y")
})

test_that("the compiled k-sample pass agrees with the two-sample pass for k = 2", {
  set.seed(73)
  for (i in seq_len(n_cases(20))) {
    x <- round(rnorm(sample(1:30, 1)), sample(0:2, 1))
    y <- round(rexp(sample(1:30, 1)), 1)
    two <- call_pooled_sums(x, y)
    k <- call_k_sample_sums(c(x, y), c(length(x), length(y)))
    expect_equal(k[1:6], setNames(two[1:6], names(k)), tolerance = 1e-12)
  }
  for (i in seq_len(n_cases(20))) {
    x <- round(rnorm(sample(1:8, 1)), 1)
    y <- round(rnorm(sample(1:8, 1)), 1)
    expect_identical(call_k_sample_exact(c(x, y), c(length(x), length(y))), call_exact_count(x, y))
  }
})

test_that("the moments over assignments match enumeration of every assignment", {
  for (s in small_designs) {
    enumerated <- assignment_moments(s)
    m <- teststat_null_moments(s)
    expect_lt(max(abs(m - enumerated) / enumerated[[1]]^(1:3)), 1e-10)
  }
  # the mean in closed form: (k - 1) N / (N - 1) sum_j d_j u_j (1 - u_j)
  set.seed(74)
  s <- list(rnorm(50), rnorm(20), rnorm(7), rnorm(3))
  z <- sort(unlist(s))
  u <- seq_len(79) / 80
  expect_equal(teststat_null_moments(s)[["expectation"]], 3 * 80 / 79 * sum(diff(z) * u * (1 - u)),
               tolerance = 1e-13)
})

test_that("the moments hold their accuracy for large, balanced and unbalanced samples", {
  skip_if_quick()
  # one gap of width 1 at the top of N values: T_k = sum_i (c_i - n_i u)^2 / n_i at
  # u = (N - 1) / N, with c_i = n_i but for the sample g that holds the top value (c_g = n_g - 1),
  # which is sample g with probability n_g / N: the moments in closed form
  one_gap <- function(sizes) {
    n <- sum(sizes)
    t <- vapply(seq_along(sizes), function(g) {
      e <- sizes / n
      e[g] <- e[g] - 1
      sum(e^2 / sizes)
    }, 0)
    w <- sizes / n
    m <- sum(w * t)
    c(expectation = m, variance = sum(w * (t - m)^2), moment3 = sum(w * t^3))
  }
  designs <- list(c(1e6, 1e6, 1e6), c(1e6, 1e6 + 1, 1e6 - 1), c(1, 2, 3e6), c(5e5, 10, 2e6, 7))
  for (sizes in designs) {
    n <- sum(sizes)
    values <- numeric(n)
    top <- sample(n, 1)
    values[top] <- 1
    samples <- split(values, rep(seq_along(sizes), sizes))
    expected <- one_gap(sizes)
    # relative to each moment, or to E^j where the moment is far smaller (nearly equal sizes)
    error <- abs(teststat_null_moments(samples) - expected) /
      pmax(abs(expected), expected[[1]]^(1:3))
    expect_lt(max(error), 1e-12)
  }
})

test_that("the exact p-value is the share of assignments at least as large", {
  for (s in small_designs) {
    t <- assignment_statistics(s)
    observed <- teststat_statistic(s)
    expected <- mean(t >= observed * (1 - 1e-12))
    r <- teststat_test(s, method = "exact")
    expect_equal(r$p.value, expected, tolerance = 1e-14)
    expect_match(r$method, sprintf("exact, over all %d assignments", length(t)), fixed = TRUE)
  }
  # ties between assignments: T equal in exact arithmetic counts, whatever the rounding
  s <- list(c(0.1, 0.3), c(0.2, 0.7), c(0.4, 0.6))
  expect_identical(teststat_test(s, method = "exact")$p.value,
                   mean(assignment_statistics(s) >= teststat_statistic(s) - 1e-12))
})

test_that("random assignments follow R's generator and estimate the exact p-value", {
  s <- small_designs$ties
  exact <- teststat_test(s, method = "exact")$p.value
  set.seed(75)
  r <- teststat_test(s, method = "permutation", B = 20000)
  expect_identical(r$method,
    "3-sample integrated squared ECDF difference test (20,000 random assignments)")
  expect_lt(abs(r$p.value - exact), 4 * sqrt(exact * (1 - exact) / 20000))
  set.seed(75)
  expect_identical(teststat_test(s, B = 20000)$p.value, r$p.value)
  expect_false(identical(teststat_test(s, B = 20000)$p.value, r$p.value))
})

test_that("the gamma p-value is near the exact one, and 1 for a constant T", {
  set.seed(78)
  errors <- replicate(n_cases(10), {
    s <- list(rnorm(5), rnorm(5), rnorm(4, 0.5))
    teststat_test(s, method = "gamma")$p.value - teststat_test(s, method = "exact")$p.value
  })
  expect_lt(max(abs(errors)), 0.03)
  # one value per sample: every assignment permutes the labels, with the same T
  expect_identical(teststat_test(list(1, 5, 2), method = "gamma")$p.value, 1)
  expect_identical(teststat_test(list(c(3, 3), 3, c(3, 3, 3)), method = "gamma")$p.value, 1)
  expect_identical(teststat_test(list(rep(1, 20), rep(1, 10), rep(1, 30)))$p.value, 1)
})

test_that("auto enumerates small designs, draws where one gap dominates, else fits a gamma", {
  set.seed(76)
  methods <- function(s) sub(".*\\((.*)\\)$", "\\1", teststat_test(s)$method)
  refined <- "gamma approximation with a chi-squared term, four moments"
  expect_match(methods(list(rnorm(5), rnorm(4), rnorm(5))), "^exact, over all 252,252")
  # 756,756 assignments of 15 values: beyond the limit
  expect_false(grepl("exact", methods(list(rnorm(5), rnorm(5), rnorm(5)))))
  expect_identical(methods(list(rnorm(30), rnorm(30), rnorm(30))), refined)
  # an outlier: which sample holds it carries the variance, unless the sizes are equal (then
  # every sample holding it gives the same term)
  expect_match(methods(list(c(rnorm(9), 1000), rnorm(30), rnorm(20))),
               "^[0-9,]+ random assignments")
  expect_identical(methods(list(c(rnorm(29), 1000), rnorm(30), rnorm(30))), refined)
  expect_identical(methods(list(rnorm(20), rnorm(20), rnorm(20), rnorm(20))), refined)
})

test_that("the p-value does not change with the units of the data", {
  set.seed(77)
  s <- list(rnorm(12), rnorm(15, 0.5), rexp(10))
  p <- teststat_test(s, method = "gamma")$p.value
  for (scale in c(1e-300, 1e-150, 1e150, 1e300)) {
    scaled <- lapply(s, `*`, scale)
    expect_equal(teststat_test(scaled, method = "gamma")$p.value, p, tolerance = 1e-12)
    expect_equal(teststat_statistic(scaled), teststat_statistic(s) * scale, tolerance = 1e-12)
  }
})

test_that("the formula method takes a group of k levels, dropping empty ones", {
  r <- teststat_test(Sepal.Width ~ Species, data = iris)
  by_species <- split(iris$Sepal.Width, iris$Species)
  expect_identical(r$p.value, teststat_test(by_species)$p.value)
  expect_identical(r$data.name, "Sepal.Width by Species")
  expect_match(r$method, "^3-sample")
  setosa_dropped <- teststat_test(Sepal.Width ~ Species, data = iris, subset = Species != "setosa")
  expect_identical(setosa_dropped$p.value,
                   teststat_test(by_species$versicolor, by_species$virginica)$p.value)
  chicks <- teststat_test(weight ~ feed, data = chickwts, method = "gamma")
  expect_match(chicks$method, "^6-sample")
  expect_lt(chicks$p.value, 1e-4)
})

test_that("the data name lists the samples, or counts them", {
  a <- 1:3
  b <- 4:6
  expect_identical(teststat_test(list(a, b, 7:9))$data.name, "a, b and 7:9")
  expect_identical(teststat_test(list(u = a, v = b, w = 2:4))$data.name, "u, v and w")
  samples <- list(a, b, 2:4)
  expect_identical(teststat_test(samples)$data.name, "3 samples")
  expect_identical(teststat_test(lapply(1:7, function(i) c(i, i + 0.5)))$data.name, "7 samples")
})

test_that("k-sample input is refused with the package's errors", {
  expect_error_snapshots({
    teststat_test(list(1:3))
    teststat_test(list(1:3, numeric(0), 4:5))
    teststat_test(list(a = 1:3, b = c("x", "y")))
    teststat_test(list(1:3, c(1, NA)))
    teststat_test(list(1:3, 4:6), 7:9)
    teststat_test(data.frame(x = 1:3, f = factor(c("a", "b", "a"))))
    teststat_test(lapply(1:8, function(i) rnorm(5)), method = "exact")
    teststat_test(list(1:3, 4:6, 7:9), method = "gamma", B = 99)
    teststat_statistic(list(1))
    teststat_statistic(structure(list(1:3, 4:6), class = "record"))
    teststat_null_moments(list(1:3, 4:6, 7:9), null = "resampling")
    teststat_test(weight ~ feed, data = chickwts, subset = feed == "casein")
  })
})

test_that("T_k of one gap is exact, whatever the sizes and however small it is", {
  skip_if_not_installed("gmp")
  set.seed(79)
  random_counts <- function(sizes) vapply(sizes, function(n) sample(0:n, 1), 0)
  designs <- list(
    # the scale L = lcm of the sizes (every term an integer) ...
    equal = list(sizes = rep(10, 1000), counts = random_counts(rep(10, 1000))),
    singletons = list(sizes = c(rep(1, 50), 1e5), counts = c(rep(0:1, 25), 31234)),
    # ... or L = 1 and a 128-bit fraction of remainders: coprime sizes
    primes = list(sizes = c(99991, 99989, 7, 1), counts = c(50000, 3, 6, 1)),
    mixed = list(sizes = c(1, 99991, 99989, 3, 2), counts = c(1, 77, 99988, 2, 1)),
    # N c_i - n_i j = 1 and -1: S_j = 1 / 50000 + 1 / 50001, the smallest S_j of these sizes
    tiny = list(sizes = c(50000, 50001), counts = c(1, 1)),
    near_top = list(sizes = c(99991, 99989, 7), counts = c(99991, 99989, 6)),
    # S_j = 0: every count in proportion
    zero = list(sizes = c(10, 20, 30, 99990), counts = c(1, 2, 3, 9999))
  )
  for (name in names(designs)) {
    d <- designs[[name]]
    expected <- one_gap_exact(d$sizes, d$counts)
    got <- teststat_statistic(one_gap_samples(d$sizes, d$counts))
    if (expected == 0) {
      expect_identical(got, 0, label = name)
    } else {
      # S_j to a few units in the last place: the old sum over the samples lost k of them
      expect_lt(abs(got - expected) / expected, 4 * .Machine$double.eps, label = name)
    }
  }
})

test_that("T_k of many samples of all sizes agrees with the sum over the samples", {
  set.seed(80)
  sizes_list <- list(rep(5, 335), rep(10, 500), c(rep(1, 200), 3000, 17),
                     sample(1:60, 150, replace = TRUE), c(9973, 9967, 11))
  for (sizes in sizes_list) {
    n <- sum(sizes)
    labels <- sample(rep(seq_along(sizes), sizes))
    # ties: a tenth of the gaps of width 0
    z <- cumsum(c(0, ifelse(runif(n - 1) < 0.1, 0, rexp(n - 1))))
    samples <- split(z, factor(labels, levels = seq_along(sizes)))
    expected <- assignment_gap_sum(diff(z), labels, sizes) / n^2
    expect_equal(teststat_statistic(samples), expected, tolerance = 1e-13)
    # values at 1e300: the same T in their units
    expect_equal(teststat_statistic(lapply(samples, `*`, 1e300)), expected * 1e300,
                 tolerance = 1e-13)
    # samples of equal size swapped: the same counts at every gap, the same T to the bit
    same <- which(sizes == sizes[[1]])
    if (length(same) > 1) {
      swapped <- samples
      swapped[same] <- samples[rev(same)]
      expect_identical(teststat_statistic(swapped), teststat_statistic(samples))
    }
  }
})

test_that("T_k of ten million values keeps its accuracy", {
  skip_if_quick()
  skip_if_not_installed("gmp")
  sizes <- c(3333333, 3333334, 3333333)
  counts <- c(3333333, 1, 3333332)
  expected <- one_gap_exact(sizes, counts)
  got <- teststat_statistic(one_gap_samples(sizes, counts))
  expect_lt(abs(got - expected) / expected, 4 * .Machine$double.eps)
})

test_that("exact and random assignments count with the statistic of the observed one", {
  # the same T_k in every pass: the enumerated assignments at least the observed one, counted
  # by the exact pass and from the R definition
  for (s in small_designs) {
    t <- assignment_statistics(s)
    expect_identical(call_k_sample_exact(unlist(s), lengths(s)),
                     as.double(sum(t >= teststat_statistic(s) * (1 - 1e-12))))
  }
  # samples separated: the observed assignment and the 3! that permute its equal sizes
  expect_identical(call_k_sample_exact(c(1:4, 5:8, 9:12), rep(4L, 3)), 6)
  # one value above the others and equal sizes: every assignment has the T_k of the observed one,
  # whichever sample holds that value and whatever order the counts were reached in
  set.seed(81)
  for (sizes in list(rep(4L, 3), rep(7L, 50))) {
    values <- c(rep(0, sum(sizes) - 1), 1)
    expect_identical(call_k_sample_random(values, sizes, 2000L), 2000)
    if (sum(sizes) <= 12) {
      expect_identical(call_k_sample_exact(values, sizes), count_assignments(sizes))
    }
  }
})
