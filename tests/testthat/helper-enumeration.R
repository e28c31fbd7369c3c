# The exact moments of T for two samples of sizes p and q drawn from the empirical distribution
# of `values`, by enumeration: every pair of multinomial count vectors, weighted by its
# probability.
count_vectors <- function(size, cells) {
  if (cells == 1) return(matrix(size, 1, 1))
  do.call(cbind, lapply(0:size, function(i) rbind(i, count_vectors(size - i, cells - 1))))
}

enumerated_moments <- function(values, p, q) {
  freq <- table(values)
  z <- as.numeric(names(freq))
  prob <- as.vector(freq) / length(values)
  k <- length(z)
  cdf <- function(size) {
    counts <- count_vectors(size, k)
    list(weight = apply(counts, 2, stats::dmultinom, prob = prob),
         f = apply(counts, 2, cumsum)[-k, , drop = FALSE] / size)
  }
  a <- cdf(p)
  b <- cdf(q)
  t <- apply(a$f, 2, function(fa) colSums(diff(z) * (fa - b$f)^2)) * p * q / (p + q)
  w <- outer(b$weight, a$weight)
  e <- sum(w * t)
  c(expectation = e, variance = sum(w * (t - e)^2), moment3 = sum(w * t^3))
}

# T by its definition, the integral of the squared difference of the two empirical distribution
# functions, evaluated on each gap between sorted pooled values.
defined_statistic <- function(x, y) {
  z <- sort(unique(c(x, y)))
  if (length(z) < 2) return(0)
  left <- z[-length(z)]
  length(x) * length(y) / (length(x) + length(y)) *
    sum(diff(z) * (stats::ecdf(x)(left) - stats::ecdf(y)(left))^2)
}

# The moments of T over every split of the pooled sample into samples of the sizes of x and y,
# each split equally likely, by enumeration with the statistic's definition.
enumerated_split_statistics <- function(x, y) {
  pooled <- c(x, y)
  apply(utils::combn(length(pooled), length(x)), 2, function(i) {
    defined_statistic(pooled[i], pooled[-i])
  })
}

split_moments <- function(x, y) {
  t <- enumerated_split_statistics(x, y)
  e <- mean(t)
  c(expectation = e, variance = mean((t - e)^2), moment3 = mean(t^3))
}

# The moments of T for one gap of width 1 at the top of the pooled sample (every value 0 but one
# value 1 of y), in closed form; the same for its mirror image.
#   Random splits: T = N / (pq) (pi - I)^2 with pi = p / N and I ~ Bernoulli(pi), whether the top
#   value falls to x.
#   Resampling: T = pq / N D^2, D = A / p - B / q with binomial counts at u = (N - 1) / N, whose
#   cumulants are those of Bernoulli(u) times p (q) over the powers of p (q).
one_gap_moments <- function(p, q) {
  n <- p + q
  pi <- p / n
  scale <- n / (p * q)
  high <- scale * (1 - pi)^2
  low <- scale * pi^2
  rho <- (n - 1) / n^2
  k2 <- rho * (1 / p + 1 / q)
  k3 <- rho * (n - 2) / n * (1 / p^2 - 1 / q^2)
  k4 <- rho * (1 - 6 * rho) * (1 / p^3 + 1 / q^3)
  k6 <- rho * (1 - 30 * rho + 120 * rho^2) * (1 / p^5 + 1 / q^5)
  s <- p * q / n
  list(
    permutation = c(expectation = pi * high + (1 - pi) * low,
                    variance = pi * (1 - pi) * (high - low)^2,
                    moment3 = pi * high^3 + (1 - pi) * low^3),
    resampling = c(expectation = s * k2, variance = s^2 * (k4 + 2 * k2^2),
                   moment3 = s^3 * (k6 + 15 * k4 * k2 + 10 * k3^2 + 15 * k2^3))
  )
}

# T_k = sum_i n_i * integral (F_i - H)^2 by its definition, H the pooled empirical distribution
# function, evaluated on each gap between sorted pooled values.
defined_k_statistic <- function(samples) {
  z <- sort(unique(unlist(samples)))
  if (length(z) < 2) return(0)
  left <- z[-length(z)]
  h <- stats::ecdf(unlist(samples))(left)
  sum(vapply(samples, function(s) length(s) * sum(diff(z) * (stats::ecdf(s)(left) - h)^2), 0))
}

# Every distinct arrangement of the labels 1..k with the given counts, one per row.
label_arrangements <- function(sizes) {
  if (sum(sizes) == 0) return(matrix(integer(0), 1, 0))
  do.call(rbind, lapply(which(sizes > 0), function(i) {
    rest <- sizes
    rest[i] <- rest[i] - 1
    cbind(i, label_arrangements(rest))
  }))
}

# T_k over every assignment of the pooled values to samples of the sizes of `samples`, each
# assignment equally likely.
assignment_statistics <- function(samples) {
  pooled <- unlist(samples)
  sizes <- lengths(samples)
  apply(label_arrangements(sizes), 1, function(labels) {
    defined_k_statistic(split(pooled, factor(labels, levels = seq_along(sizes))))
  })
}

assignment_moments <- function(samples) {
  t <- assignment_statistics(samples)
  e <- mean(t)
  c(expectation = e, variance = mean((t - e)^2), moment3 = mean(t^3))
}

# N^2 T_k of a labelling by the sum over the samples at every gap, as 0.5.0 formed it:
# sum_j d_j sum_i (N c_ij - n_i j)^2 / n_i, with c_ij counting label i among the first j
# positions. O(N k), one sample at a time over all gaps.
assignment_gap_sum <- function(gaps, labels, sizes) {
  n <- length(labels)
  j <- seq_len(n - 1)
  s <- numeric(n - 1)
  for (i in seq_along(sizes)) {
    c_i <- cumsum(labels == i)[j]
    s <- s + (n * c_i - sizes[[i]] * j)^2 / sizes[[i]]
  }
  sum(gaps * s)
}

# Samples of the given sizes whose pooled values are 0 for the first j = sum(counts) positions,
# counts[i] of them in sample i, and 1 for the rest: one gap of width 1, so that T_k is
# S_j / N^2, and S_j = sum_i (N c_i - n_i j)^2 / n_i in exact rational arithmetic (gmp).
one_gap_samples <- function(sizes, counts) {
  lapply(seq_along(sizes), function(i) rep(c(0, 1), c(counts[[i]], sizes[[i]] - counts[[i]])))
}

one_gap_exact <- function(sizes, counts) {
  n <- sum(sizes)
  excess <- gmp::as.bigz(n) * counts - gmp::as.bigz(sizes) * sum(counts)
  as.double(sum(gmp::as.bigq(excess^2, sizes)) / gmp::as.bigz(n)^2)
}
