# Quadrature on the real line for the one-sample test: Gauss-Legendre panels between quantiles
# of F0 (so that F0 rises by at most 1/32 in a panel, and by a factor of two in the tails) and
# two mapped panels beyond them, with the integration matrices that nest integrals over ordered
# points (t_1 < t_2 < ...) panel by panel.

# Gauss-Legendre nodes and weights on [-1, 1] (Golub and Welsch), with the matrix whose row i
# integrates the interpolating polynomial of the nodes' values from node i to 1.
gauss_legendre <- function(m) {
  key <- paste0("gl", m)
  if (!is.null(one_sample_cache[[key]])) return(one_sample_cache[[key]])
  k <- seq_len(m - 1L)
  jacobi <- matrix(0, m, m)
  jacobi[cbind(k, k + 1L)] <- jacobi[cbind(k + 1L, k)] <- k / sqrt(4 * k^2 - 1)
  e <- eigen(jacobi, symmetric = TRUE)
  order <- order(e$values)
  x <- e$values[order]
  w <- 2 * e$vectors[1L, order]^2
  # Legendre polynomials P_0..P_m at the nodes
  legendre <- function(x) {
    p <- matrix(0, length(x), m + 1L)
    p[, 1L] <- 1
    p[, 2L] <- x
    for (j in 2:m) p[, j + 1L] <- ((2 * j - 1) * x * p[, j] - (j - 1) * p[, j - 1L]) / j
    p
  }
  p <- legendre(x)
  # values -> Legendre coefficients (exact for degree < m), then the integral from x to 1:
  # 1 - x for P_0, (P_{j-1}(x) - P_{j+1}(x)) / (2j + 1) for P_j
  to_coef <- t(p[, 1:m] * w) * ((2 * (0:(m - 1)) + 1) / 2)
  tail <- matrix(0, m, m)
  tail[, 1L] <- 1 - x
  for (j in 1:(m - 1L)) tail[, j + 1L] <- (p[, j] - p[, j + 2L]) / (2 * j + 1)
  rule <- list(x = x, w = w, right = tail %*% to_coef)
  one_sample_cache[[key]] <- rule
  rule
}

one_sample_cache <- new.env(parent = emptyenv())

# The breakpoints of the panels: the support's ends where finite, Q(2^-52) .. Q(1/64) and
# Q(1 - 1/64) .. Q(1 - 2^-52) in the tails, Q(j / 32) between.
law_breaks <- function(law) {
  e <- 2^-(52:6)
  b <- c(law$support[[1L]], law$quantile(e), law$quantile((1:31) / 32), rev(law$upper(e)),
         law$support[[2L]])
  b <- sort(unique(b[is.finite(b)]))
  b
}

# The grid of a law: nodes t, their weights (times the panels' Jacobians), F0 and 1 - F0 at
# them (the smaller of the two from its own tail), m nodes per panel.
law_grid <- function(law, m = 16L) {
  rule <- gauss_legendre(m)
  b <- law_breaks(law)
  lo <- b[-length(b)]
  hi <- b[-1L]
  t <- outer((rule$x + 1) / 2, hi - lo) + rep(lo, each = m)
  jac <- matrix(rep((hi - lo) / 2, each = m), m)
  # beyond the outer breakpoints, where the support goes on: t = b + L (1 + x) / (1 - x)
  tails <- tail_panels(law, b, rule)
  t <- cbind(tails$left$t, t, tails$right$t)
  jac <- cbind(tails$left$jac, jac, tails$right$jac)
  grid_values(law, list(t = as.vector(t), jac = as.vector(jac), m = m, rule = rule,
                        panels = ncol(t)))
}

# The mapped panels beyond the first and the last breakpoint (none where the support ends
# there), whose width scale is the spread of the breakpoints.
tail_panels <- function(law, b, rule, from = b[[1L]], to = b[[length(b)]]) {
  x <- rule$x
  L <- max(b[[length(b)]] - b[[1L]], abs(b[[1L]]), abs(b[[length(b)]]), 1e-300)
  left <- if (is.finite(law$support[[1L]]) && from <= law$support[[1L]]) NULL else
    list(t = matrix(from - L * (1 - x) / (1 + x)), jac = matrix(2 * L / (1 + x)^2))
  right <- if (is.finite(law$support[[2L]]) && to >= law$support[[2L]]) NULL else
    list(t = matrix(to + L * (1 + x) / (1 - x)), jac = matrix(2 * L / (1 - x)^2))
  list(left = left, right = right)
}

grid_values <- function(law, grid) {
  u <- law$cdf(grid$t)
  upper <- u > 0.5
  s <- 1 - u
  s[upper] <- law$sf(grid$t[upper])
  grid$u <- u
  grid$s <- s
  grid$weight <- rep(grid$rule$w, grid$panels) * grid$jac
  grid
}

# The integral of f from each node to +Inf on the grid (f a vector at the nodes, or a matrix of
# one column per function).
grid_right <- function(grid, f) {
  f <- as.matrix(f)
  m <- grid$m
  out <- f
  for (j in seq_len(ncol(f))) {
    fj <- matrix(f[, j] * grid$jac, m)
    local <- grid$rule$right %*% fj
    totals <- colSums(fj * grid$rule$w)
    carry <- rev(cumsum(rev(totals))) - totals
    out[, j] <- as.vector(local + rep(carry, each = m))
  }
  out
}
