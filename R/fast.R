# The three moments by prefix sums. Every sum of the defined computations runs over the steps
# below a given step, and both kernels are polynomials in the empirical distribution values, so
# the nested sums collapse into cumulative sums: O((n + m) log n) in all, double precision
# throughout. Special inputs (empty samples, NaN, one-point grids) give what the compiled
# routines give; parameters that make the coefficients non-finite give NaN.

# The evaluation grid: y in its given order, then the maximum of x (-Inf for an empty x, NaN
# when x holds one).
fast_grid <- function(x, y) {
  xmax <- if (length(x) == 0) -Inf else if (anyNA(x)) NaN else max(x)
  c(y, xmax)
}

# Empirical distribution values of x at each grid point: NaN for an empty x (0 * Inf), missing
# when x or the grid point holds a NaN.
fast_ecdf <- function(x, grid) {
  n <- length(x)
  if (n == 0) return(rep(NaN, length(grid)))
  if (anyNA(x)) return(rep(NA_real_, length(grid)))
  # findInterval walks sorted queries in one pass but searches afresh for each unsorted one.
  o <- order(grid, method = "radix")
  counts <- integer(length(grid))
  counts[o] <- findInterval(grid[o], sort(x, method = "radix"))
  counts / n
}

# What the three moments share: the grid's empirical distribution values `f` and their squares
# `f2` (points 0..m), the step widths `d` (steps 0..m-1) and, for m >= 2, the prefix sums
# p_a(k) = sum_{l<k} (F_l^a + F_l+1^a) d_l for a = 1, 2 (points 0..m).
fast_steps <- function(x, y) {
  m <- length(y)
  grid <- fast_grid(x, y)
  f <- fast_ecdf(x, grid)
  f2 <- f * f
  d <- grid[-1] - grid[-(m + 1)]
  s <- list(m = m, f = f, f2 = f2, d = d)
  if (m >= 2) {
    s$p1 <- c(0, cumsum((f[-(m + 1)] + f[-1]) * d))
    s$p2 <- c(0, cumsum((f2[-(m + 1)] + f2[-1]) * d))
  }
  s
}

fast_expectation <- function(s) {
  m <- s$m
  if (m == 0) return(0)
  h <- s$f - s$f2
  sum((h[-(m + 1)] + h[-1]) * 0.5 * s$d)
}

# phi(u, v) = u * alpha(v) + u^2 * beta(v); with h_k = alpha(F_k) p_1(k) + beta(F_k) p_2(k) the
# variance is (w / 4) sum_i D_i (h_i + h_i+1) over the outer steps i = 1..m-1.
fast_variance <- function(s, p, q) {
  m <- s$m
  if (m <= 1) return(0)
  sum <- as.double(p) + q
  prod <- as.double(p) * q
  cubes <- as.double(p)^3 + as.double(q)^3
  k4 <- (2 * prod * sum^2) / cubes - 4
  k10 <- (4 * prod * sum^2) / cubes - 10
  k6 <- (2 * prod * sum^2) / cubes - 6
  w <- (cubes + cubes) / (prod * sum^2)
  if (!all(is.finite(c(k4, k10, k6, w)))) return(NaN)
  f <- s$f
  h <- (1 - 3 * f + 2 * s$f2) * s$p1 + (k4 - k10 * f + k6 * s$f2) * s$p2
  outer <- 2:m # steps i = 1..m-1, as R indices
  (w / 4) * sum(s$d[outer] * (h[outer] + h[outer + 1]))
}

# The triple kernel psi(u, v, w) = sum k_abc u^a v^b w^c as the matrix `kernel_matrix`: rows
# for (a, b) with a = 1, 2 and b = 0, 1, 2 (a varies fastest), columns for c = 0, 1, 2; each
# coefficient is lambda * (c1 * prod * sum + c2 * (p^2 + q^2) + c3 * prod) + c4.
triple_kernel_terms <- matrix(c(
  # a  b  c   c1    c2    c3    c4
  1, 0, 0,   0,    0,    0,    1,
  1, 1, 0,   0,   10,  -14,  -12,
  1, 0, 1,   0,    1,   -1,   -3,
  1, 2, 0,   2,  -19,   25,   18,
  1, 1, 1,   1,  -27,   37,   30,
  1, 0, 2,   0,   -1,    1,    2,
  1, 2, 1,  -5,   45,  -59,  -42,
  1, 1, 2,  -1,   17,  -23,  -18,
  1, 2, 2,   3,  -26,   34,   24,
  2, 0, 0,   0,   14,  -20,  -16,
  2, 1, 0,  10,  -95,  125,   90,
  2, 0, 1,   2,  -38,   52,   40,
  2, 2, 0, -12,  104, -136,  -96,
  2, 1, 1, -25,  225, -295, -210,
  2, 0, 2,  -2,   24,  -32,  -24,
  2, 2, 1,  27, -234,  306,  216,
  2, 1, 2,  15, -130,  170,  120,
  2, 2, 2, -15,  130, -170, -120
), ncol = 7, byrow = TRUE, dimnames = list(NULL, c("a", "b", "c", "c1", "c2", "c3", "c4")))

kernel_matrix <- function(p, q) {
  sum <- p + q
  prod <- p * q
  fifths <- p^5 + q^5
  lambda <- prod * sum^2 / fifths
  t <- triple_kernel_terms
  coef <- lambda * (t[, "c1"] * prod * sum + t[, "c2"] * (p^2 + q^2) + t[, "c3"] * prod) + t[, "c4"]
  k <- matrix(0, 6, 3)
  k[cbind(t[, "a"] + 2 * t[, "b"], t[, "c"] + 1)] <- coef
  k
}

# Element j: the sum of v over the elements after j.
sum_after <- function(v) c(rev(cumsum(rev(v[-1]))), 0)

# With p_a the prefix sums of u^a, an inner sum with v and w held is
# (G/2) sum_abc k_abc v^b w^c p_a, and the middle sums are (G/4) sum_abc k_abc w^c Q_ab(i) with
# Q_ab(i) = sum_{j<i} d_j E_ab(j), E_ab(j) = F_j^b p_a(j) + F_j+1^b p_a(j+1), over the steps
# 1..m-1. Each outer step i adds (D_i/4) (D_i (C_H + C_L) + 2 (M_H + M_L)), and the closing sums
# make D_i^2 w_hi^c E_ab(i); exchanging the order of summation in the middle part turns
# sum_i D_i (w_lo^c + w_hi^c) Q_ab(i) into sum_j d_j E_ab(j) R_c(j), with R_c(j) the sum of
# D_i (w_lo^c + w_hi^c) over the outer steps i above j. The total is then
# (G/8) sum_abc k_abc sum_j E_ab(j) d_j (R_c(j) + d_j w_hi^c(j)): one cross product.
fast_moment3 <- function(s, p, q) {
  m <- s$m
  if (m <= 1) return(0)
  k <- kernel_matrix(p, q)
  g_scale <- 6 * (p^5 + q^5) / ((p + q)^3 * (p * q)^2)
  if (!all(is.finite(c(k, g_scale)))) return(NaN)
  lo <- 2:m # steps 1..m-1 as R indices: their left points, and below their right points
  hi <- lo + 1
  f_lo <- s$f[lo]
  f_hi <- s$f[hi]
  f2_lo <- s$f2[lo]
  f2_hi <- s$f2[hi]
  p1_lo <- s$p1[lo]
  p1_hi <- s$p1[hi]
  p2_lo <- s$p2[lo]
  p2_hi <- s$p2[hi]
  step_d <- s$d[lo]
  # W_c(j) = d_j (R_c(j) + d_j w_hi^c(j)), R_c the total less the running sum, which errs by
  # no more than the rounding of the total
  weight <- function(w_sum, w_hi) step_d * ((sum(w_sum) - cumsum(w_sum)) + step_d * w_hi)
  weights <- cbind(weight(2 * step_d, 1),
                   weight(step_d * (f_lo + f_hi), f_hi),
                   weight(step_d * (f2_lo + f2_hi), f2_hi))
  # rows of k: (a, b) = (1, 0), (2, 0), (1, 1), (2, 1), (1, 2), (2, 2), each E_ab against W
  sums <- rbind(crossprod(p1_lo + p1_hi, weights), crossprod(p2_lo + p2_hi, weights),
                crossprod(f_lo * p1_lo + f_hi * p1_hi, weights),
                crossprod(f_lo * p2_lo + f_hi * p2_hi, weights),
                crossprod(f2_lo * p1_lo + f2_hi * p1_hi, weights),
                crossprod(f2_lo * p2_lo + f2_hi * p2_hi, weights))
  (g_scale / 8) * sum(k * sums)
}
