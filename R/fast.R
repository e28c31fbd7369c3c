# The three moments by prefix sums. Every sum of the defined computations runs over the steps
# below a given step, and both kernels are polynomials in the empirical distribution values, so
# the nested sums collapse into cumulative sums: O((n + m) log n) in all, double precision
# throughout. Special inputs (empty samples, NaN, one-point grids) give what the compiled
# routines give; parameters that make the coefficients non-finite give NaN.
#
# Indices: grid points k = 0..m are R indices k + 1, steps l = 0..m-1 (from point l to l + 1)
# are R indices l + 1. Sums of products are formed with crossprod(), which allocates nothing:
# on large samples the cost of these functions is mostly that of the vectors they allocate.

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

# Per grid point k, the sum of the widths of the steps on either side of it among `widths`
# (one per step): sum_l a_l (b_l + b_l+1) * widths_l = sum_k (a_k b_k) * pair_widths(widths)_k.
pair_widths <- function(widths) c(widths, 0) + c(0, widths)

dot <- function(a, b) crossprod(a, b)[[1]]

# What the three moments share: the grid, the empirical distribution values `f` and their
# squares `f2` (points), the step widths `d`, their pair sums `dpair` (points) and, for m >= 2,
# the prefix sums p_a(k) = sum_{l<k} (F_l^a + F_l+1^a) d_l for a = 1, 2 (points).
fast_steps <- function(x, y) {
  m <- length(y)
  grid <- fast_grid(x, y)
  f <- fast_ecdf(x, grid)
  f2 <- f * f
  d <- grid[-1] - grid[-(m + 1)]
  dpair <- pair_widths(d)
  s <- list(m = m, grid = grid, f = f, f2 = f2, d = d, dpair = dpair)
  if (m >= 2) {
    # sum_{l<k} (v_l + v_l+1) d_l = sum_{j<=k} v_j dpair_j - v_k d_k
    d_after <- c(d, 0)
    s$p1 <- cumsum(f * dpair) - f * d_after
    s$p2 <- cumsum(f2 * dpair) - f2 * d_after
  }
  s
}

fast_expectation <- function(s) {
  if (s$m == 0) return(0)
  # the trapezoids of h = F - F^2 over every step
  (dot(s$f, s$dpair) - dot(s$f2, s$dpair)) * 0.5
}

# phi(u, v) = u * alpha(v) + u^2 * beta(v), alpha(v) = 1 - 3v + 2v^2, beta(v) = k4 - k10 v + k6 v^2.
# With h_k = alpha(F_k) p_1(k) + beta(F_k) p_2(k) the variance is (w / 4) sum_i D_i (h_i + h_i+1)
# over the outer steps i = 1..m-1, which is (w / 4) sum_k h_k times the pair sums of those widths.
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
  outer_d <- s$d
  outer_d[1] <- 0 # step 0 is never an outer step
  weights <- pair_widths(outer_d)
  a <- s$p1 * weights
  b <- s$p2 * weights
  (w / 4) * (sum(a) - 3 * dot(a, s$f) + 2 * dot(a, s$f2) +
               k4 * sum(b) - k10 * dot(b, s$f) + k6 * dot(b, s$f2))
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

# With p_a the prefix sums of u^a, an inner sum with v and w held is
# (G/2) sum_abc k_abc v^b w^c p_a, and the middle sums are (G/4) sum_abc k_abc w^c Q_ab(i) with
# Q_ab(i) = sum_{j<i} d_j E_ab(j), E_ab(j) = F_j^b p_a(j) + F_j+1^b p_a(j+1), over the steps
# 1..m-1. Each outer step i adds (D_i/4) (D_i (C_H + C_L) + 2 (M_H + M_L)), and the closing sums
# make D_i^2 w_hi^c E_ab(i); exchanging the order of summation in the middle part turns
# sum_i D_i (w_lo^c + w_hi^c) Q_ab(i) into sum_j d_j E_ab(j) R_c(j), with R_c(j) the sum of
# D_i (w_lo^c + w_hi^c) over the outer steps i above j: p_c(m) - p_c(j+1), where p_0 sums 2 d_l.
# The total is (G/8) sum_abc k_abc sum_j E_ab(j) W_c(j) with W_c(j) = d_j (R_c(j) + d_j F_j+1^c),
# and sum_j E_ab(j) W_c(j) = sum_k F_k^b p_a(k) (W_c(k) + W_c(k-1)) over the points.
fast_moment3 <- function(s, p, q) {
  m <- s$m
  if (m <= 1) return(0)
  k <- kernel_matrix(p, q)
  g_scale <- 6 * (p^5 + q^5) / ((p + q)^3 * (p * q)^2)
  if (!all(is.finite(c(k, g_scale)))) return(NaN)
  right <- 2:(m + 1) # the right point of each step
  d <- s$d
  f_right <- s$f[right]
  f2_right <- s$f2[right]
  w_of <- function(above, f_right_c) {
    w <- d * (above + d * f_right_c)
    w[1] <- 0 # step 0 is never a middle or an outer step
    pair_widths(w)
  }
  weights <- list(
    w_of(2 * (s$grid[[m + 1]] - s$grid[right]), 1),
    w_of(s$p1[[m + 1]] - s$p1[right], f_right),
    w_of(s$p2[[m + 1]] - s$p2[right], f2_right)
  )
  p_a <- list(s$p1, s$p2)
  sums <- matrix(0, 6, 3)
  for (c in 1:3) {
    for (a in 1:2) {
      pw <- p_a[[a]] * weights[[c]]
      # rows of k: (a, b) with a varying fastest
      sums[a, c] <- sum(pw)
      sums[a + 2, c] <- dot(pw, s$f)
      sums[a + 4, c] <- dot(pw, s$f2)
    }
  }
  (g_scale / 8) * sum(k * sums)
}
