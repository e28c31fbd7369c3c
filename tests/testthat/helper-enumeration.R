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
