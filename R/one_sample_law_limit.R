# The limiting law of the one-sample statistic: T1 -> sum_j lambda_j chi^2_1 (independent), the
# lambda_j the eigenvalues of the covariance F0(min(s, t)) - F0(s) F0(t) of the limit of
# sqrt(n) (F_n - F0) as an operator on functions of t, and, with fitted parameters, of that
# covariance with the estimation projected out. Its upper tail by inversion of the
# characteristic function along the vertical line through the saddlepoint.

# The eigenvalues, by Galerkin on the first `size` eigenfunctions of the Brownian bridge,
# sqrt(2) sin(k pi u) with eigenvalues 1 / (k pi)^2: B(F0(t)) = sum_k xi_k sqrt(2) sin(k pi
# F0(t)) / (k pi), so that T1 = xi' D G D xi with G[k, l] the integral over t of the product of
# the k-th and l-th terms' functions of t. `fitted`, where given, holds per node the gradient g
# of F0 in its parameters (one column each), the inverse Fisher information and the matrix a of
# the integrals of the scores against the basis' derivatives (a[, k] the integral of
# score(x) d phi_k(F0(x))); the terms become phi_k(F0) - g I^-1 a_k. The trace that the
# basis leaves out (the exact mean minus the eigenvalues' sum) is returned as `rest`.
limit_eigenvalues <- function(grid, fitted = NULL, size = 100L) {
  k <- seq_len(size)
  upper <- grid$u > 0.5
  # sin(k pi u) from the nearer end, so that both tails keep their accuracy
  basis <- sin(pi * outer(ifelse(upper, grid$s, grid$u), k))
  sign <- ifelse(upper, -1, 1)
  basis <- sqrt(2) * basis * outer(sign, k, function(s, k) ifelse(k %% 2 == 0, s, 1))
  mean <- sum(grid$weight * grid$u * grid$s)
  if (!is.null(fitted)) {
    basis <- basis - fitted$g %*% (fitted$info_inverse %*% fitted$a)
    mean <- mean - sum(grid$weight * rowSums((fitted$g %*% fitted$info_inverse) * fitted$g))
  }
  scaled <- basis %*% diag(1 / (pi * k))
  gram <- crossprod(scaled * sqrt(grid$weight))
  values <- eigen(gram, symmetric = TRUE, only.values = TRUE)$values
  values <- values[values > values[[1L]] * 1e-14]
  list(values = values, rest = max(mean - sum(values), 0))
}

# log P(Q > q) for Q = sum_j lambda_j chi^2_1 + rest, by the inversion integral
#   P(Q > q) = 1 / pi * integral over y > 0 of Re[M(c + iy) e^(-(c + iy) q) / (c + iy)]
# on the line through the saddlepoint c of M(z) e^(-zq), which makes the integrand smooth and
# of one sign near y = 0: relative accuracy far into the tail, in logs
# (src/one_sample_limit.cpp). Below the mean the line lies left of 0 and gives the lower tail.
limit_log_upper_tail <- function(q, law) {
  .Call(`_Sorvane_LimitLogUpperTail`, as.double(q), law$values, law$rest)
}
