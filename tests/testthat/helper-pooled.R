# The R version of the two-sample test's passes: the oracle of the compiled ones (src/pooled.cpp,
# src/rows.cpp and the units beside them), in the differential tests.
#
# With z_1 <= ... <= z_N the pooled values, both empirical distribution functions are constant on
# every gap (z_k, z_k+1), so the integral defining the statistic is a finite sum over the N - 1
# gaps: with a_k the number of elements of x among z_1..z_k,
#   T = sum_k d_k (N a_k - p k)^2 / (p q N),   d_k = z_k+1 - z_k.
# Tied values make gaps of width zero, which contribute nothing, so ties need no handling of
# their own.
#
# The pooled values are divided by a power of two near their largest magnitude first: that is
# exact, keeps every gap (even between -1e308 and 1e308) finite, and makes the statistic and its
# moments free of overflow and underflow at any scale of the data. The results are multiplied
# back by the scale, and its powers, only where they are returned.

# The pooled sample in ascending order, `z`, divided by `scale`, and the counts a_k of elements
# of x among its first k values, `from_x` (k = 1..N).
pooled_sample <- function(x, y) {
  p <- length(x)
  z <- c(x, y)
  o <- order(z, method = "radix")
  z <- z[o]
  scale <- power_of_two_scale(max(-z[[1L]], z[[length(z)]]))
  list(p = p, q = length(y), n = length(z), z = z / scale, scale = scale,
       from_x = cumsum(o <= p))
}

# 2^e with 2^e <= m < 2^(e + 1) for m > 0 (1 otherwise): dividing by it is exact and brings m
# below 2; 2^(e + 1) itself would overflow for the largest doubles.
power_of_two_scale <- function(m) {
  if (!(m > 0)) return(1)
  e <- floor(log2(m))
  # log2() may round across a power of two
  if (2^e > m) e <- e - 1 else if (2^(e + 1) <= m) e <- e + 1
  2^e
}

# The gaps of positive width, their positions k and the counts a_k there: what the statistic
# of a split needs. Zero gaps (ties) contribute nothing.
positive_gaps <- function(pooled) {
  n <- pooled$n
  gaps <- pooled$z[-1L] - pooled$z[-n]
  at <- which(gaps != 0)
  list(gaps = gaps[at], at = at, from_x = pooled$from_x[at])
}

# The statistic of the pooled sample and its null moments under both nulls, all in the units of
# the rescaled sample (multiply the statistic and the moments by the scale and its powers to get
# those of the data):
#   statistic, the permutation moments (mean, variance, central third moment: `permutation`),
#   the resampling moments (the same: `resampling`), and `top_share`, the largest share of the
#   variance over splits that the term of one gap carries on its own, Var(Y_k) / Var(T).
#
# Both nulls make T a sum of gap terms Y_k = d_k c X_k^2 whose joint central moments, for gaps at
# u = k / N <= v <= w, are polynomials of degree 2 in each point (null_kernels.R):
#   Cov(Y_k, Y_l) = d_k d_l sum pair[a, b] f_a(u) f_b(v),
#   E[(Y_k - E Y_k)(Y_l - E Y_l)(Y_m - E Y_m)] = d_k d_l d_m sum triple[a, b, c] f_a(u) f_b(v) f_c(w),
# with f_i(x) = x^i (1 - x)^(2 - i) for i = 0, 1, 2. Every f_i is a product of positive factors of
# one point, so nothing cancels at either end of the pooled sample, and summing over all pairs
# and triples of gaps factorises into prefix sums: with
#   L_a(l) = sum_{k<l} d_k f_a(u_k) + d_l f_a(u_l) / 2,  R_c(l) = sum_{m>l} d_m f_c(u_m) + d_l f_c(u_l) / 2,
#   Var T = 2 sum_ab pair[a, b] sum_l d_l f_b(u_l) L_a(l),
#   E (T - ET)^3 = sum_abc triple[a, b, c] sum_l d_l f_b(u_l) (6 L_a(l) R_c(l) - d_l^2 f_a(u_l) f_c(u_l) / 2).
# The halves at l count each pair once and each triple with its multiplicity (6 for three gaps,
# 3 with two equal, 1 for one gap three times). The kernels vanish at u = 0 and at w = 1, so a
# runs over 1, 2 and c over 0, 1.
#
# The sums are of d f_b(u) (b = 0, 1, 2) times a few per-gap columns, so one matrix product per
# block of gaps collects them; blocks keep the temporaries small. The statistic of the observed
# split is summed in the same pass.
pooled_sums <- function(pooled, block = gap_block) {
  n <- pooled$n
  p <- as.double(pooled$p)
  q <- as.double(pooled$q)
  count <- n - 1
  none <- c(mean = 0, variance = 0, third = 0)
  if (count == 0) {
    return(list(statistic = 0, permutation = none, resampling = none, top_share = 0))
  }
  split_kernels <- if (n >= 6) permutation_kernels(p, q)
  # Var(Y_k) = d_k^2 C2(u_k, u_k), with f_a(u) f_b(u) = u^(a + b) (1 - u)^(4 - a - b)
  own <- if (n >= 6) with(split_kernels, c(pair[1, 1], pair[1, 2] + pair[2, 1], pair[2, 2])) else c(0, 0, 0)
  z <- pooled$z
  first <- seq.int(1, count, by = block)
  last <- c(first[-1] - 1, count)
  # R_c(l) is the sum over the later blocks plus a suffix sum within the block. The first part
  # is known only after the last block, so each block also keeps its sums of d f_b L_a and of
  # d f_c, and that part is added at the end.
  block_lower <- array(0, c(3, 2, length(first)))
  block_upper <- matrix(0, 2, length(first))
  before <- c(0, 0)
  sums <- 0
  statistic <- 0
  top <- 0 # the largest Var(Y_k)
  for (b in seq_along(first)) {
    i <- first[[b]]:last[[b]]
    d <- z[i + 1L] - z[i]
    statistic <- statistic + split_statistics(d, pooled$from_x[i], i, p, q)
    u <- i / n
    v <- (n - i) / n # not 1 - u, which would carry u's rounding into small values
    d0 <- d * (v * v)
    d1 <- d * (u * v)
    d2 <- d * (u * u)
    top <- max(top, d1 * (own[[1]] * d0 + own[[2]] * d1 + own[[3]] * d2))
    # prefix sums within the block; their last elements are the block's totals
    c0 <- cumsum(d0)
    c1 <- cumsum(d1)
    c2 <- cumsum(d2)
    size <- length(i)
    l1 <- c1 + (before[[1]] - 0.5 * d1)
    l2 <- c2 + (before[[2]] - 0.5 * d2)
    block_upper[, b] <- c(c0[[size]], c1[[size]])
    # suffix sums from the block's end: its total less a prefix would cancel where the suffix is
    # small against the block (a relative 4e-12 in a gamma p-value of heavy-tailed samples)
    r0 <- rev(cumsum(rev(d0))) - 0.5 * d0
    r1 <- rev(cumsum(rev(d1))) - 0.5 * d1
    before <- before + c(c1[[size]], c2[[size]])
    block <- crossprod(cbind(d0, d1, d2, deparse.level = 0), cbind(
      1, l1, l2, l1 * r0, l1 * r1, l2 * r0, l2 * r1, d1 * d0, d1 * d1, d2 * d0, d2 * d1,
      deparse.level = 0))
    block_lower[, , b] <- block[, 2:3]
    sums <- sums + block
  }
  later <- block_upper
  later[] <- 0
  for (b in rev(seq_along(first))[-1]) later[, b] <- later[, b + 1] + block_upper[, b + 1]
  for (b in seq_along(first)) {
    sums[, 4:7] <- sums[, 4:7] + block_lower[, c(1, 1, 2, 2), b] * rep(later[c(1, 2, 1, 2), b], each = 3)
  }
  # sums[b + 1, ]: sum of d f_b times 1, L_1, L_2, then L_a R_c and d^2 f_a f_c for
  # (a, c) = (1, 0), (1, 1), (2, 0), (2, 1)
  pairs <- t(sums[, 2:3])  # [a, b + 1]
  triples <- array(6 * sums[, 4:7] - 0.5 * sums[, 8:11], c(3, 2, 2)) # [b + 1, c + 1, a]
  triples <- aperm(triples, c(3, 1, 2))  # [a, b + 1, c + 1]
  resampling_mean <- sums[[2, 1]]
  central <- function(kernels) {
    c(variance = 2 * sum(kernels$pair * pairs[, 1:2]), third = sum(kernels$triple * triples))
  }
  permutation <- if (n >= 6) {
    c(mean = resampling_mean * (n / (n - 1)), central(split_kernels))
  } else {
    enumerated_split_moments(pooled)
  }
  list(statistic = statistic, permutation = permutation,
       resampling = c(mean = resampling_mean, central(resampling_kernels(p, q))),
       top_share = if (top > 0) top / permutation[["variance"]] else 0)
}

# Gaps per block: 64 kB per temporary, which measured fastest here (4096 to 16384 alike).
gap_block <- 8192

# The permutation moments of fewer than six pooled values (where the kernels' factorial moments
# divide by zero), from the statistics of all their splits (at most 10).
enumerated_split_moments <- function(pooled) {
  g <- positive_gaps(pooled)
  if (!length(g$gaps)) return(c(mean = 0, variance = 0, third = 0))
  t <- enumerated_statistics(g, pooled$p, pooled$q)
  mean <- mean(t)
  c(mean = mean, variance = mean((t - mean)^2), third = mean((t - mean)^3))
}

# The vectorised R version of the rows' pass: pooled_sums() of many rows of one count at once.
# pooled_sums() of every column of `w`, its first p values one sample and the other q the
# other, for p + q >= 6 and at most one block of gaps. The comments of pooled_sums() explain
# the sums.
columns_pooled_sums <- function(w, p, q) {
  n <- p + q
  tests <- ncol(w)
  # each column in ascending order; ties keep the first sample's values first, as in
  # pooled_sample()
  o <- order(rep(seq_len(tests), each = n), w, method = "radix")
  z <- matrix(w[o], n)
  scale <- power_of_two_scales(pmax(-z[1L, ], z[n, ]))
  z <- z / rep(scale, each = n)
  # the counts a_k of the first sample: one integer cumsum over all columns, less the count
  # before each column
  counts <- cumsum((o - 1L) %% n < p)
  from_x <- matrix(counts - rep(c(0L, counts[seq_len(tests - 1) * n]), each = n), n)
  from_x <- from_x[-n, , drop = FALSE]
  d <- z[-1L, , drop = FALSE] - z[-n, , drop = FALSE]
  i <- seq_len(n - 1)
  p_d <- as.double(p)
  excess <- n * from_x - p_d * i
  statistic <- colSums(d * excess * excess) / (p_d * q * n)

  kernels <- permutation_kernels(p_d, as.double(q))
  own <- with(kernels, c(pair[1, 1], pair[1, 2] + pair[2, 1], pair[2, 2]))
  u <- i / n
  v <- (n - i) / n
  d0 <- d * (v * v)
  d1 <- d * (u * v)
  d2 <- d * (u * u)
  top <- column_maxima(d1 * (own[[1]] * d0 + own[[2]] * d1 + own[[3]] * d2))
  c0 <- column_prefix_sums(d0)
  c1 <- column_prefix_sums(d1)
  c2 <- column_prefix_sums(d2)
  l1 <- c1 + (0 - 0.5 * d1)
  l2 <- c2 + (0 - 0.5 * d2)
  r0 <- (rep(c0[n - 1, ], each = n - 1) + 0.5 * d0) - c0
  r1 <- (rep(c1[n - 1, ], each = n - 1) + 0.5 * d1) - c1
  columns <- list(NULL, l1, l2, l1 * r0, l1 * r1, l2 * r0, l2 * r1, d1 * d0, d1 * d1, d2 * d0,
                  d2 * d1)
  weights <- list(d0, d1, d2)
  # s(b, j): the column sums of d f_b times the j-th of the columns above (1 for j = 1)
  s <- function(b, j) colSums(if (j == 1) weights[[b]] else weights[[b]] * columns[[j]])
  variance <- 0
  for (j in 1:2) for (a in 1:2) variance <- variance + kernels$pair[a, j] * s(j, 1 + a)
  third <- 0
  for (c in 1:2) for (b in 1:3) for (a in 1:2) {
    k <- 3 + (a - 1) * 2 + c
    third <- third + kernels$triple[a, b, c] * (6 * s(b, k) - 0.5 * s(b, k + 4))
  }
  mean <- s(2, 1) * (n / (n - 1))
  variance <- 2 * variance
  list(statistic = statistic, mean = mean, variance = variance, third = third,
       top_share = ifelse(top > 0, top / variance, 0), scale = scale)
}

# power_of_two_scale() of each element of m.
power_of_two_scales <- function(m) {
  e <- floor(log2(m))
  e <- e - (2^e > m) + (2^(e + 1) <= m)
  ifelse(m > 0, 2^e, 1)
}

# cumsum() down each column. cumsum() itself per column where there are few columns; across
# the rows, one vector operation per row, where there are many.
column_prefix_sums <- function(m) {
  if (nrow(m) >= ncol(m)) return(apply(m, 2, cumsum))
  for (k in seq_len(nrow(m))[-1]) m[k, ] <- m[k - 1, ] + m[k, ]
  m
}

column_maxima <- function(m) {
  if (nrow(m) >= ncol(m)) return(apply(m, 2, max))
  top <- m[1, ]
  for (k in seq_len(nrow(m))[-1]) top <- pmax(top, m[k, ])
  top
}

# T for one or more splits of the pooled sample: `from_x` holds the counts a_k of x at the gaps
# in `gaps`, one column per split (positions `at`: all of 1..N-1, or a part of them, whose sums
# add up, or those of positive width).
split_statistics <- function(gaps, from_x, at, p, q) {
  # products of counts overflow R's integers from N = 46341 on
  p <- as.double(p)
  n <- p + q
  excess <- n * from_x - p * at
  terms <- gaps * excess * excess
  (if (is.matrix(terms)) colSums(terms) else sum(terms)) / (p * q * n)
}

# The n x ncol(chosen) matrix with a 1 at the positions listed in each column of `chosen`.
indicator_matrix <- function(chosen, n) {
  indicator <- matrix(0L, n, ncol(chosen))
  indicator[cbind(as.vector(chosen), rep(seq_len(ncol(chosen)), each = nrow(chosen)))] <- 1L
  indicator
}

# The statistics of the splits in an indicator matrix, over the positive gaps `g`.
indicated_statistics <- function(indicator, g, p, q) {
  split_statistics(g$gaps, column_cumsums(indicator)[g$at, , drop = FALSE], g$at, p, q)
}

# The statistics of every split of the pooled sample. T is symmetric in the two samples, so the
# subsets of the smaller size are enumerated; their indicators are built in blocks of about 2^22
# cells (one value against 5000 makes 5001 splits of 5001 positions).
enumerated_statistics <- function(g, p, q) {
  n <- p + q
  k <- min(p, q)
  chosen <- utils::combn(n, k)
  block <- max(1, floor(2^22 / n))
  starts <- seq(1, ncol(chosen), by = block)
  unlist(lapply(starts, function(first) {
    columns <- first:min(first + block - 1, ncol(chosen))
    indicated_statistics(indicator_matrix(chosen[, columns, drop = FALSE], n), g, k, n - k)
  }))
}

# How many of the statistics `splits` are at least t. Statistics within the rounding of a sum of
# as many terms as there are gaps count as equal to t.
count_at_least <- function(t, splits, g) {
  tolerance <- t * max(length(g$gaps), 16) * .Machine$double.eps
  sum(splits >= t - tolerance)
}

exact_p_value <- function(t, g, p, q) {
  count_at_least(t, enumerated_statistics(g, p, q), g) / choose(p + q, p)
}

# Cumulative sums down each column of an integer matrix, by one pass over the whole matrix.
column_cumsums <- function(m) {
  rows <- nrow(m)
  sums <- matrix(cumsum(as.vector(m)), rows)
  if (ncol(m) > 1) sums[, -1] <- sums[, -1] - rep(sums[rows, -ncol(m)], each = rows)
  sums
}

# The p-value alone (chisq_gamma_tail() gives it with its log) of the law of a chi^2_v + S + G (v = degrees, a shift S and a gamma G) with the
# four moments over splits or assignments, never below the share of the observed one; NA where
# no such law has them (the fourth cumulant at or below that of the three-moment gamma, as in
# small pooled samples, or T more skewed than the law allows) or where every split has the same
# statistic, so that the caller takes another method.
chisq_gamma_p_value <- function(t, moments, fourth, splits, degrees = 1,
                                log_count = log(splits)) {
  tail_p <- chisq_gamma_tail(t, moments, fourth, splits, log_count, degrees)
  if (is.null(tail_p)) NA_real_ else max(tail_p[["p"]], smallest_p_value)
}
