# The three moments by prefix sums. Every sum of the defined computations runs over the steps
# below a given step, and both kernels are polynomials in the empirical distribution values, so
# the nested sums collapse into cumulative sums: O((n + m) log n) in all, double precision
# throughout. Special inputs (empty samples, NaN, one-point grids) give what the compiled
# routines give; parameters that make the coefficients non-finite give NaN.
#
# Indices: grid points k = 0..m are R indices k + 1, steps l = 0..m-1 (from point l to l + 1)
# are R indices l + 1. The sums run over blocks of steps, so that what is alive beyond the
# samples and the counts of x at the grid points stays small and in cache; sums of products
# are formed with crossprod(), which allocates nothing.

# The last grid point, after y: the maximum of x (-Inf for an empty x, NaN when x holds one).
fast_xmax <- function(x) if (length(x) == 0) -Inf else if (anyNA(x)) NaN else max(x)

# Counts of x at or below the grid points (y, then the maximum of x, where the count is n):
# missing at every point when x holds a NaN, and missing where a grid point is NaN; all 0 for
# an empty x, whose distribution values 0 / 0 are NaN. Integers take half the memory of the
# distribution values, which each block divides out.
fast_counts <- function(x, y) {
  n <- length(x)
  m <- length(y)
  if (anyNA(x)) return(rep(NA_integer_, m + 1))
  x <- x[order(x, method = "radix")] # no NA here; sort() costs more for the same
  # findInterval walks sorted queries in one pass but searches afresh for each unsorted one
  ascending <- !anyNA(y) && !is.unsorted(y)
  at <- if (ascending) seq_len(m) else order(y, method = "radix")
  counts <- integer(m + 1)
  counts[at] <- findInterval(if (ascending) y else y[at], x)
  counts[[m + 1]] <- n
  counts
}

dot <- function(a, b) crossprod(a, b)[[1]]

# Steps per block of fast_pass(): enough that the interpreter's cost per vector operation is
# negligible, few enough that a block's temporaries stay in cache and its memory stays small.
fast_block <- 8192L

# What the three moments share: the grid (y, then `xmax`), the counts of x at its points, the
# size n of x and the number of steps per block; x itself, and whether a grid point is infinite.
fast_steps <- function(x, y, block = fast_block) {
  xmax <- fast_xmax(x)
  list(m = length(y), y = y, xmax = xmax, counts = fast_counts(x, y), n = length(x),
       block = block, x = x, infinite = is.infinite(xmax) || any(is.infinite(y)))
}

# An infinite grid point (in y, or the maximum of x) makes a step of infinite width, or NaN
# where two equal infinities meet. Every step enters every moment beyond the trivial grids, so
# the moment is then infinite or NaN, and which of the three is decided by the sign of the
# kernel values that multiply that width, including values that are zero up to rounding (F = 1
# at the maximum of x, or the expectation's 1/n held in single precision). The prefix sums
# regroup those products and would give NaN where the defined sums give an infinity, so such a
# grid is summed as defined, by the reference routines.
reference_for_infinite <- function(moment, s, p, q) {
  switch(moment,
    expectation = .Call(`_Sorvane_TestStatExpectation`, s$x, s$y),
    variance = .Call(`_Sorvane_TestStatVariance`, p, q, s$x, s$y),
    moment3 = .Call(`_Sorvane_TestStatMoment3`, p, q, s$x, s$y)
  )
}

# visit(b) for each block of consecutive steps, its results one column per block. A block holds,
# at its points (the left point of each step and the right point of the last), the empirical
# distribution values `f` and their squares `f2`; the indices of the steps' `left` and `right`
# points among them; per step the widths `d` and the grid values at the right points,
# `g_right`; whether it holds step 0 (`first`); and, with `prefix`, the
# prefix sums p_a(k) = sum_{l<k} (F_l^a + F_l+1^a) d_l at its points as `p1` and `p2`, and
# `f_right` and `f2_right` at the right points.
fast_pass <- function(s, visit, prefix = TRUE) {
  m <- s$m
  carry <- c(0, 0)
  firsts <- seq.int(1L, m, by = s$block)
  results <- vector("list", length(firsts))
  for (i in seq_along(firsts)) {
    k <- firsts[[i]]:min(firsts[[i]] + s$block, m + 1L)
    last <- length(k)
    # positive ranges: a negative subscript costs about three times as much
    left <- seq_len(last - 1L)
    right <- seq.int(2L, last)
    g <- if (k[[last]] > m) c(s$y[k[left]], s$xmax) else s$y[k]
    b <- list(first = i == 1L, left = left, right = right, f = s$counts[k] / s$n,
              g_right = g[right])
    b$f2 <- b$f * b$f
    b$d <- b$g_right - g[left]
    if (prefix) {
      b$f_right <- b$f[right]
      b$f2_right <- b$f2[right]
      # cumsum() from the carried value adds in the order of one sum over all steps
      b$p1 <- cumsum(c(carry[[1]], (b$f[left] + b$f_right) * b$d))
      b$p2 <- cumsum(c(carry[[2]], (b$f2[left] + b$f2_right) * b$d))
      carry <- c(b$p1[[last]], b$p2[[last]])
    }
    results[[i]] <- visit(b)
  }
  do.call(cbind, results)
}

# sum_i widths_i (v_i + v_i+1) over a block's steps, for v at its points.
step_dot <- function(b, v, widths) dot(v[b$right] + v[b$left], widths)

# Per point, the sum of the weights of the steps on either side of it, one column per column of
# the step weights `w`: sum_i w_i (v_i + v_i+1) = sum_k v_k point_weights(w)_k.
point_weights <- function(w) rbind(w, 0) + rbind(0, w)

# sum_k p_a(k) F_k^b v_k over a block's points for each column of the point weights v, in rows
# (a, b) for a = 1, 2 and b = 0, 1, 2, a varying fastest; crossprod() forms them without
# elementwise products, and the powers of F weight whichever side has fewer columns.
point_sums <- function(b, v) {
  p <- cbind(b$p1, b$p2)
  if (ncol(v) < ncol(p)) {
    rbind(crossprod(p, v), crossprod(p, b$f * v), crossprod(p, b$f2 * v))
  } else {
    rbind(crossprod(p, v), crossprod(b$f * p, v), crossprod(b$f2 * p, v))
  }
}

fast_expectation <- function(s) {
  if (s$m == 0) return(0)
  if (s$infinite) return(reference_for_infinite("expectation", s))
  # the trapezoids of h = F - F^2 over every step
  sum(fast_pass(s, function(b) step_dot(b, b$f - b$f2, b$d), prefix = FALSE)) * 0.5
}

# phi(u, v) = u * alpha(v) + u^2 * beta(v), alpha(v) = 1 - 3v + 2v^2, beta(v) = k4 - k10 v + k6 v^2.
# With h_k = alpha(F_k) p_1(k) + beta(F_k) p_2(k) the variance is (w / 4) sum_i D_i (h_i + h_i+1)
# over the outer steps i = 1..m-1.
fast_variance <- function(s, p, q) {
  if (s$m <= 1) return(0)
  if (s$infinite) return(reference_for_infinite("variance", s, p, q))
  sum <- as.double(p) + q
  prod <- as.double(p) * q
  cubes <- as.double(p)^3 + as.double(q)^3
  k4 <- (2 * prod * sum^2) / cubes - 4
  k10 <- (4 * prod * sum^2) / cubes - 10
  k6 <- (2 * prod * sum^2) / cubes - 6
  w <- (cubes + cubes) / (prod * sum^2)
  if (!all(is.finite(c(k4, k10, k6, w)))) return(NaN)
  # the coefficients of h_k, in the rows of point_sums()
  h_coef <- c(1, k4, -3, -k10, 2, k6)
  total <- sum(fast_pass(s, function(b) {
    outer <- b$d
    if (b$first) outer[1] <- 0 # step 0 is never an outer step
    sum(h_coef * point_sums(b, point_weights(cbind(outer))))
  }))
  (w / 4) * total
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
# The total is (G/8) sum_c sum_j W_c(j) (H_c(j) + H_c(j+1)) with W_c(j) = d_j (R_c(j) + d_j F_j+1^c)
# and H_c(k) = sum_ab k_abc F_k^b p_a(k), that is sum_abc k_abc sum_k F_k^b p_a(k) V_c(k) with V_c
# the point weights of W_c. R_c(j) needs p_c(m), known only at the end: each block splits it
# into the part up to its last point, e_c, and the part beyond, p_c(m) - e_c, the same for all
# its steps, and reports that part's factor A_c = sum_j d_j (H_c(j) + H_c(j+1)) apart.
fast_moment3 <- function(s, p, q) {
  m <- s$m
  if (m <= 1) return(0)
  if (s$infinite) return(reference_for_infinite("moment3", s, p, q))
  k <- kernel_matrix(p, q)
  g_scale <- 6 * (p^5 + q^5) / ((p + q)^3 * (p * q)^2)
  if (!all(is.finite(c(k, g_scale)))) return(NaN)
  # per block: A_1, A_2, the rest of the sum, e_1, e_2
  parts <- fast_pass(s, function(b) {
    right <- b$right
    last <- length(b$f)
    e <- c(b$p1[[last]], b$p2[[last]])
    # the widths (for A_c), then W_c with R_c short of the part beyond the block
    w <- cbind(b$d, b$d * (2 * (s$xmax - b$g_right) + b$d),
               b$d * ((e[[1]] - b$p1[right]) + b$d * b$f_right),
               b$d * ((e[[2]] - b$p2[right]) + b$d * b$f2_right))
    if (b$first) w[1, ] <- 0 # step 0 is never a middle or an outer step
    sums <- point_sums(b, point_weights(w))
    c(sum(k[, 2] * sums[, 1]), sum(k[, 3] * sums[, 1]), sum(k * sums[, -1]), e)
  })
  ends <- parts[4:5, ncol(parts)] # p_1(m) and p_2(m)
  total <- sum(parts[3, ]) + sum((ends[[1]] - parts[4, ]) * parts[1, ]) +
    sum((ends[[2]] - parts[5, ]) * parts[2, ])
  (g_scale / 8) * total
}
