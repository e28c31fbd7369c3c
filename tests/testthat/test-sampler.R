# The sampler of random splits and assignments: xoshiro256++, its jump, Lemire's bounded integers,
# the uniformity of the splits it draws, and its seeding from R's generator. Every statistical
# check is a chi-squared test on draws from a fixed seed, failed below a p-value of 1e-3: a
# correct sampler fails it for one seed in a thousand, and the result is fixed by the seed.
significance <- 1e-3

# The upper tail of Pearson's statistic over `observed` counts against expected `probability`.
pearson_p_value <- function(observed, probability) {
  expected <- sum(observed) * probability
  stats::pchisq(sum((observed - expected)^2 / expected), length(observed) - 1, lower.tail = FALSE)
}

hex_bit0 <- function(words) strtoi(substr(words, 16, 16), 16L) %% 2L

test_that("the generator gives the published xoshiro256++ outputs from the state 1, 2, 3, 4", {
  steps <- call_sampler_steps(sprintf("%016x", 1:4), 0L, 10L)
  # 41943041, 58720359, 3588806011781223, 3591011842654386, 9228616714210784205,
  # 9973669472204895162, 14011001112246962877, 12406186145184390807, 15849039046786891736,
  # 10450023813501588000
  expect_identical(steps[, 1], c(
    "0000000002800001", "0000000003800067", "000cc00003800067", "000cc201994400b2",
    "8012a2019ac433cd", "8a69978acdee33ba", "c271134733154abd", "ac2ba09179169e97",
    "dbf3190a8f073fd8", "9105f14ab2229220"))
  # the state after the first output, worked by hand from the update rule
  expect_identical(steps[1, -1], c("0000000000000007", "0000000000000000", "0000000000040002",
                                   "0000c00000000000"))
})

# Arithmetic of polynomials over GF(2), as 0/1 integer vectors of coefficients from x^0 up.

# The characteristic polynomial of the shortest linear recurrence of the bits (Berlekamp-Massey).
minimal_polynomial <- function(bits) {
  n_bits <- length(bits)
  c_poly <- b_poly <- c(1L, integer(n_bits))
  degree <- 0L
  shift <- 1L
  for (n in seq_len(n_bits) - 1L) {
    taps <- seq_len(degree)
    d <- (bits[[n + 1L]] + sum(c_poly[taps + 1L] * bits[n + 1L - taps])) %% 2L
    if (d == 0L) {
      shift <- shift + 1L
      next
    }
    previous <- c_poly
    moved <- c(integer(shift), b_poly)[seq_along(c_poly)]
    c_poly <- bitwXor(c_poly, moved)
    if (2L * degree <= n) {
      degree <- n + 1L - degree
      b_poly <- previous
      shift <- 1L
    } else {
      shift <- shift + 1L
    }
  }
  # the connection polynomial 1 + c_1 x + ... + c_L x^L, reversed: x^L + c_1 x^(L-1) + ... + c_L
  rev(c_poly[seq_len(degree + 1L)])
}

# a mod `modulus` (whose leading coefficient is 1).
reduce_gf2 <- function(a, modulus) {
  degree <- length(modulus) - 1L
  if (length(a) <= degree) return(c(a, integer(degree - length(a))))
  for (top in rev(seq_along(a))[seq_len(length(a) - degree)]) {
    if (a[[top]] == 1L) {
      at <- top - degree - 1L + seq_along(modulus)
      a[at] <- bitwXor(a[at], modulus)
    }
  }
  a[seq_len(degree)]
}

# x^(2^e) mod `modulus`, by e squarings (squaring over GF(2) spreads the coefficients).
x_power_of_two_gf2 <- function(e, modulus) {
  r <- reduce_gf2(c(0L, 1L), modulus)
  for (i in seq_len(e)) {
    square <- integer(2L * length(r) - 1L)
    square[2L * seq_along(r) - 1L] <- r
    r <- reduce_gf2(square, modulus)
  }
  r
}

test_that("a jump moves the state 2^128 draws ahead, as the generator's recurrence predicts", {
  # bit 0 of the first state word follows the linear recurrence of the generator's linear map,
  # of degree 256; 2^128 draws ahead, bit t is the sum of bits t + j over the coefficients of
  # x^(2^128) modulo its characteristic polynomial
  state <- c("9e3779b97f4a7c15", "bf58476d1ce4e5b9", "94d049bb133111eb", "0123456789abcdef")
  bits <- hex_bit0(call_sampler_steps(state, 0L, 768L)[, 2])
  polynomial <- minimal_polynomial(bits[1:512])
  expect_identical(length(polynomial), 257L)
  for (jumps in 1:2) {
    coefficients <- x_power_of_two_gf2(127L + jumps, polynomial)
    predicted <- vapply(0:255, function(t) sum(coefficients * bits[t + 1:256]) %% 2L, 0L)
    jumped <- hex_bit0(call_sampler_steps(state, jumps, 256L)[, 2])
    expect_identical(jumped, predicted, label = sprintf("%d jump(s)", jumps))
  }
  # streams a jump apart share no stretch of outputs
  ahead <- call_sampler_steps(state, 1L, 1000L)[, 1]
  expect_length(intersect(call_sampler_steps(state, 0L, 1000L)[, 1], ahead), 0)
})

test_that("bounded integers are whole, in range and uniform, for bounds that are not powers of two", {
  set.seed(81)
  for (bound in c(1, 2, 3, 7, 8, 10, 1000)) {
    draws <- call_sampler_below(bound, 30000L)
    expect_true(all(draws == floor(draws) & draws >= 0 & draws < bound), label = bound)
    if (bound > 1 && bound <= 10) {
      counts <- tabulate(draws + 1, bound)
      expect_gt(pearson_p_value(counts, rep(1 / bound, bound)), significance)
    }
  }
  # at 3 * 2^30 a quarter of the 32-bit words is rejected: without the rejection, v %% 3 == 0
  # would have probability 1/2 (multiply-shift) and v < 2^30 probability 1/2 (a modulo)
  bound <- 3 * 2^30
  draws <- call_sampler_below(bound, 60000L)
  expect_true(all(draws == floor(draws) & draws >= 0 & draws < bound))
  expect_gt(pearson_p_value(tabulate(draws %% 3 + 1, 3), rep(1 / 3, 3)), significance)
  expect_gt(pearson_p_value(tabulate(draws %/% 2^30 + 1, 3), rep(1 / 3, 3)), significance)
  largest <- call_sampler_below(2^32 - 1, 1000L)
  expect_true(all(largest >= 0 & largest < 2^32 - 1) && max(largest) > 2^31)
  for (bound in c(0, 2^32, 2.5, NaN)) {
    expect_error(call_sampler_below(bound, 1L), "`bound` must be a whole number from 1 to 2^32 - 1",
                 fixed = TRUE, class = "sorvane_error_argument")
  }
})

test_that("splits are uniform k-subsets, each independent of the one before", {
  # 6 positions, 3 drawn: each of the 20 subsets has probability 1/20, each of the 400 pairs of
  # consecutive subsets 1/400
  set.seed(82)
  b <- 80000L
  splits <- call_sampler_splits(6L, 3L, b)
  subsets <- utils::combn(6, 3)
  code <- function(m) colSums(2^(m - 1))
  subset <- match(code(apply(splits, 2, sort)), code(subsets))
  expect_false(anyNA(subset))
  expect_gt(pearson_p_value(tabulate(subset, 20), rep(1 / 20, 20)), significance)
  consecutive <- (subset[-b] - 1) * 20 + subset[-1]
  expect_gt(pearson_p_value(tabulate(consecutive, 400), rep(1 / 400, 400)), significance)
})

test_that("every position and every pair of positions is drawn as often as uniform splits draw it", {
  set.seed(83)
  b <- 20000L
  # k below and above n / 2: random assignments draw all but the largest sample
  for (design in list(c(n = 40, k = 13), c(n = 9, k = 6), c(n = 2, k = 1))) {
    n <- design[["n"]]
    k <- design[["k"]]
    splits <- call_sampler_splits(n, k, b)
    expect_true(all(apply(splits, 2, function(s) !anyDuplicated(s) && all(s >= 1 & s <= n))))
    # the count of each position is binomial(b, k / n), the counts correlated only by their
    # fixed total: scaled by n / (n - 1), Pearson's statistic is chi-squared on n - 1 degrees
    counts <- tabulate(splits, n)
    scaled <- sum((counts - b * k / n)^2) / (b * k * (n - k) / (n * (n - 1)))
    expect_gt(stats::pchisq(scaled, n - 1, lower.tail = FALSE), significance, label = n)
    # for a pair (i, j), each split falls in one of four cells (both, i only, j only, neither)
    # with exact probabilities
    both <- k * (k - 1) / (n * (n - 1))
    one <- k * (n - k) / (n * (n - 1))
    probability <- c(both, one, one, 1 - both - 2 * one)
    pairs <- unique(list(c(1, 2), c(1, n), c(n - 1, n), c(n %/% 2, n %/% 2 + 1)))
    for (pair in pairs) {
      has_i <- colSums(splits == pair[[1]]) > 0
      has_j <- colSums(splits == pair[[2]]) > 0
      cells <- c(sum(has_i & has_j), sum(has_i & !has_j), sum(!has_i & has_j),
                 sum(!has_i & !has_j))
      if (k >= 2) {
        expect_gt(pearson_p_value(cells, probability), significance,
                  label = sprintf("n = %d, pair %d, %d", n, pair[[1]], pair[[2]]))
      } else {
        expect_identical(cells[[1]], 0L)
      }
    }
  }
})

test_that("set.seed() fixes the draws, and each call takes exactly eight draws of R's generator", {
  next_after_eight <- function(seed) {
    set.seed(seed)
    stats::runif(8)
    stats::runif(1)
  }
  calls <- list(
    splits = function() call_sampler_splits(30L, 10L, 50L),
    bounded = function() call_sampler_below(7, 100L),
    random_splits = function() call_random_count(c(1, 4, 2, 8), c(3, 5, 7), 200L),
    no_split_drawn = function() call_random_count(c(1, 4, 2, 8), c(3, 5, 7), 0L),
    random_assignments = function() call_k_sample_random(c(1, 4, 2, 8, 3, 5, 7), c(2L, 3L, 2L), 200L)
  )
  for (name in names(calls)) {
    set.seed(84)
    first <- calls[[name]]()
    expect_identical(stats::runif(1), next_after_eight(84), label = name)
    set.seed(84)
    expect_identical(calls[[name]](), first, label = name)
  }
  set.seed(85)
  expect_false(identical(call_sampler_splits(30L, 10L, 50L), calls$splits()))
  # another kind of R's generator seeds the sampler just as well
  kind <- RNGkind()
  on.exit(RNGkind(kind[[1]], kind[[2]], kind[[3]]), add = TRUE)
  RNGkind("L'Ecuyer-CMRG")
  set.seed(86)
  first <- call_sampler_splits(30L, 10L, 50L)
  set.seed(86)
  expect_identical(call_sampler_splits(30L, 10L, 50L), first)
  set.seed(87)
  expect_false(identical(call_sampler_splits(30L, 10L, 50L), first))
})

test_that("random-split and random-assignment p-values agree with the exact ones", {
  # within four standard errors of B draws (seeded); two samples, then k samples
  b <- 20000
  designs <- list(
    continuous = list(c(0.4, 1.1, 0.2, 0.9, 2.5), c(0.3, 0.8, 1.5, 0.6, 1.2, 0.1)),
    ties = list(c(1, 1, 2, 5, 5, 3), c(1, 2, 3, 3, 4, 6, 6)),
    unbalanced = list(c(2.2, 0.1, 1.7), c(0.5, 0.9, 1.3, 0.2, 0.8, 1.1, 0.6, 0.4, 0.7)),
    shifted = list(c(3.1, 2.4, 2.9, 3.6, 2.2, 3.3), c(1.9, 2.6, 1.2, 2.1, 1.5, 2.8)),
    three = list(c(0.1, 0.5, 0.3), c(0.7, 0.2, 0.9, 1.4), c(1.1, 1.6, 0.8)),
    four = list(c(1, 2), c(2, 3, 5), c(4, 4), c(6, 0, 7))
  )
  set.seed(88)
  for (name in names(designs)) {
    s <- designs[[name]]
    exact <- teststat_test(s, method = "exact")$p.value
    random <- teststat_test(s, method = "permutation", B = b)$p.value
    expect_lt(abs(random - exact), 4 * sqrt(exact * (1 - exact) / b) + 1 / b, label = name)
  }
})
