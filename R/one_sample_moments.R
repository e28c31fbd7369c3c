# The one-sample statistic T1 = n * integral of (F_n - F0)^2 dt and its exact moments under F0
# for the given n.

# T1 of the sample `x` against the law: the integral between the sorted data and the
# breakpoints of the law's grid (so that F0 rises by at most 1/32 on a piece, and F_n is
# constant on it), by Gauss-Legendre with 4 nodes on the pieces where F0 rises by less than
# 1e-3, 6 where by less than 1e-2 and 10 on the others, and the mapped panels beyond them. Where F0 is above 1/2 the
# difference is formed from the upper tails, 1 - F_n and 1 - F0. The distributions of stats
# that compiled code knows take the same steps there.
one_sample_statistic <- function(x, law, breaks = law_breaks(law)) {
  if (!is.null(law$compiled)) {
    return(.Call(`_Sorvane_OneSampleStatistic`, x, as.integer(law$compiled[[1L]]),
                 law$compiled[2:3], breaks, law$support))
  }
  x <- sort(x)
  n <- length(x)
  b <- sort(unique(c(x, breaks)))
  lo <- b[-length(b)]
  hi <- b[-1L]
  rise <- diff(law$cdf(b))
  total <- 0
  for (piece in list(list(which(rise < 1e-3), 4L), list(which(rise >= 1e-3 & rise < 1e-2), 6L),
                     list(which(rise >= 1e-2), 10L))) {
    i <- piece[[1L]]
    if (!length(i)) next
    rule <- gauss_legendre(piece[[2L]])
    t <- outer((rule$x + 1) / 2, hi[i] - lo[i]) + rep(lo[i], each = length(rule$x))
    level <- rep(findInterval(lo[i], x), each = length(rule$x))
    d2 <- ecdf_distance2(law, as.vector(t), level, n)
    total <- total + sum(colSums(matrix(d2 * rule$w, length(rule$x))) * (hi[i] - lo[i]) / 2)
  }
  rule <- gauss_legendre(16L)
  tails <- tail_panels(law, breaks, rule, from = b[[1L]], to = b[[length(b)]])
  if (!is.null(tails$left)) total <- total + sum(rule$w * tails$left$jac * law$cdf(tails$left$t)^2)
  if (!is.null(tails$right)) {
    total <- total + sum(rule$w * tails$right$jac * law$sf(tails$right$t)^2)
  }
  n * total
}

# (F_n - F0)^2 at the points t, where F_n = level / n.
ecdf_distance2 <- function(law, t, level, n) {
  u <- law$cdf(t)
  d <- level / n - u
  upper <- u > 0.5
  if (any(upper)) d[upper] <- law$sf(t[upper]) - (n - level[upper]) / n
  d * d
}

# The exact raw moments E[T1], E[T1^2] and E[T1^3] when the sample is n independent draws from
# the law: integrals over ordered points t_1 < ... < t_k of u_1 (1 - u_k) times the kernels of
# R/one_sample_kernels.R, nested panel by panel on the law's grid. Each nested integral has a
# positive integrand.
one_sample_moments <- function(law, n, grid = law_grid(law)) {
  u <- grid$u
  s <- grid$s
  w <- grid$weight
  k2 <- one_sample_kernels$k2
  k3 <- one_sample_kernels$k3
  powers <- function(degree) outer(u, 0:degree, `^`)
  mean <- sum(w * u * s)
  # E[T1^2] = 2 sum coef * integral of u_1^(1 + a) (1 - u_2) u_2^b
  p2 <- powers(max(k2[, 1:2]))
  inner2 <- grid_right(grid, s * p2)
  c2 <- k2[, "b1"] / n + k2[, "b2"] * (n - 1) / n
  i2 <- vapply(seq_len(nrow(k2)), function(r) {
    sum(w * u * p2[, k2[r, 1L] + 1L] * inner2[, k2[r, 2L] + 1L])
  }, double(1))
  second <- 2 * sum(c2 * i2)
  # E[T1^3] = 6 sum coef * integral of u_1^(1 + a) u_2^b (1 - u_3) u_3^c
  p3 <- powers(max(k3[, 1:3]))
  inner3 <- grid_right(grid, s * p3)
  c3 <- k3[, "b1"] / n^2 + k3[, "b2"] * (n - 1) / n^2 + k3[, "b3"] * (n - 1) * (n - 2) / n^2
  middle <- list()
  i3 <- vapply(seq_len(nrow(k3)), function(r) {
    key <- paste(k3[r, 2L], k3[r, 3L])
    if (is.null(middle[[key]])) {
      middle[[key]] <<- grid_right(grid, p3[, k3[r, 2L] + 1L] * inner3[, k3[r, 3L] + 1L])
    }
    sum(w * u * p3[, k3[r, 1L] + 1L] * middle[[key]])
  }, double(1))
  third <- 6 * sum(c3 * i3)
  c(expectation = mean, variance = max(second - mean^2, 0), moment3 = third)
}
