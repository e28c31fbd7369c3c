# The two-sample statistic and its null moments, from the pooled sample in ascending order.
#
# With z_1 <= ... <= z_N the pooled values, both empirical distribution functions are constant on
# every gap (z_k, z_k+1), so the integral defining the statistic is a finite sum over the N - 1
# gaps: with a_k the number of elements of x among z_1..z_k,
#   T = sum_k d_k (N a_k - p k)^2 / (p q N),   d_k = z_k+1 - z_k.
# Tied values make gaps of width zero, which contribute nothing, so ties need no handling of
# their own.

# The pooled sample in ascending order, `z`, and the counts a_k of elements of x among its
# first k values, `from_x` (k = 1..N).
pooled_sample <- function(x, y) {
  p <- length(x)
  z <- c(x, y)
  o <- order(z, method = "radix")
  list(p = p, q = length(y), n = length(z), z = z[o], from_x = cumsum(o <= p))
}

# The gaps of positive width, their positions k and the counts a_k there: what the statistic
# of a split needs. Zero gaps (ties) contribute nothing.
positive_gaps <- function(pooled) {
  n <- pooled$n
  gaps <- pooled$z[-1L] - pooled$z[-n]
  at <- which(gaps != 0)
  list(gaps = gaps[at], at = at, from_x = pooled$from_x[at])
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

# The exact null moments of T when both samples are drawn independently from the pooled
# empirical distribution H. On gap k, H = u_k = k / N. Every moment is an integral over ordered
# points of a kernel polynomial in H; since H is constant on each gap, the integral is a sum
# over ordered pairs (triples) of gaps, in which a pair within one gap of width d has the volume
# d^2 / 2 (a triple d^3 / 6). Prefix sums make each moment linear in the number of gaps.
#
# Variance: with u = H(s) <= v = H(t), the pair kernel is u phi_1(v) + u^2 phi_2(v),
#   phi_1(v) = 2 iota (1 - v)(1 - 2v),  phi_2(v) = (1 - v)((4 - 8 iota) - (4 - 12 iota) v),
# iota = (p^2 - pq + q^2) / (pq (p + q)), and Var T = sum_l d_l sum_a phi_a(u_l) L_a(l) with
# L_a(l) = sum_{k<l} d_k u_k^a + d_l u_l^a / 2.
#
# Third moment: the triple kernel (u <= v <= w) vanishes at u = 0 and at w = 1, so it is
# written as sum g_abc u^a v^b (1 - w)^c with a, c in {1, 2} and b in {0, 1, 2}
# (`third_moment_terms`, third_moment_coefficients()). With the suffix sums
# R_c(l) = sum_{j>l} d_j (1 - u_j)^c + d_l (1 - u_l)^c / 2,
#   E T^3 = sum_abc g_abc sum_l d_l u_l^b (L_a(l) R_c(l) - d_l^2 u_l^a (1 - u_l)^c / 12),
# where the last term turns the volume d^3 / 4 that L R gives a triple within one gap into d^3 / 6.
#
# All of these are sums over gaps of d u^b (b = 0, 1, 2) times a few per-gap columns, so one
# matrix product per block of gaps collects them; blocks keep the temporaries small. The
# statistic of the observed split is summed in the same pass. Gaps of width zero contribute
# nothing and cost no more than others, so ties need no handling of their own.
pooled_sums <- function(pooled, block = gap_block) {
  n <- pooled$n
  p <- as.double(pooled$p)
  q <- as.double(pooled$q)
  count <- n - 1
  if (count == 0) return(c(statistic = 0, expectation = 0, variance = 0, moment3 = 0))
  z <- pooled$z
  first <- seq.int(1, count, by = block)
  last <- c(first[-1] - 1, count)
  # R_c(l) is the sum over the later blocks plus a suffix sum within the block. The first part
  # is known only after the last block, so each block also keeps its sums of d u^b L_a and
  # of d (1 - u)^c, and that part is added at the end.
  block_lower <- array(0, c(3, 2, length(first)))
  block_upper <- matrix(0, 2, length(first))
  before <- c(0, 0)
  sums <- 0
  statistic <- 0
  for (b in seq_along(first)) {
    i <- first[[b]]:last[[b]]
    d <- z[i + 1L] - z[i]
    statistic <- statistic + split_statistics(d, pooled$from_x[i], i, p, q)
    u <- i / n
    v <- 1 - u
    du <- d * u
    du2 <- du * u
    dv <- d * v
    dv2 <- dv * v
    # prefix sums within the block; their last elements are the block's totals
    cu1 <- cumsum(du)
    cu2 <- cumsum(du2)
    cv1 <- cumsum(dv)
    cv2 <- cumsum(dv2)
    size <- length(i)
    l1 <- cu1 + (before[[1]] - 0.5 * du)
    l2 <- cu2 + (before[[2]] - 0.5 * du2)
    block_upper[, b] <- c(cv1[[size]], cv2[[size]])
    r1 <- (cv1[[size]] + 0.5 * dv) - cv1
    r2 <- (cv2[[size]] + 0.5 * dv2) - cv2
    before <- before + c(cu1[[size]], cu2[[size]])
    block <- crossprod(cbind(d, du, du2, deparse.level = 0), cbind(
      v, l1, l2, l1 * r1, l1 * r2, l2 * r1, l2 * r2, du * dv, du * dv2, du2 * dv, du2 * dv2,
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
  # sums[b + 1, ]: sum of d u^b times v, L_1, L_2, then L_a R_c and d^2 u^a (1 - u)^c for
  # (a, c) = (1, 1), (1, 2), (2, 1), (2, 2)
  iota <- (p * p - p * q + q * q) / (p * q * (p + q))
  variance <- sum(c(2, -6, 4) * iota * sums[, 2]) +
    sum(c(4 - 8 * iota, -(8 - 20 * iota), 4 - 12 * iota) * sums[, 3])
  terms <- third_moment_terms
  column <- 2 * terms[, "a"] + terms[, "c"] + 1
  at_term <- cbind(terms[, "b"] + 1, column)
  moment3 <- sum(third_moment_coefficients(p, q) *
                   (sums[at_term] - sums[cbind(at_term[, 1], column + 4)] / 12))
  c(statistic = statistic, expectation = sums[2, 1], variance = variance, moment3 = moment3)
}

# Gaps per block: 64 kB per temporary, which measured fastest here (4096 to 16384 alike).
gap_block <- 8192

# G psi(u, v, w) = sum g_abc u^a v^b (1 - w)^c, c in {1, 2}. Each coefficient is
# 6 c1 + 6 c2 (p^2 + q^2) / (pq (p + q)) + 6 c3 / (p + q) + c4 G with the integers of its row,
# which follow from the triple kernel's (G lambda = 6 / (pq (p + q))): with w = 1 - o,
# w^2 = 1 - 2 o + o^2, so the integers of o^1 are -k(w^1) - 2 k(w^2) and those of o^2 are
# k(w^2); those of o^0 add up to 0 since psi(u, v, 1) = 0. Rows: b varies fastest, then c, a.
third_moment_terms <- local({
  t <- triple_kernel_terms
  ints <- c("c1", "c2", "c3", "c4")
  rows <- expand.grid(b = 0:2, c = 1:2, a = 1:2)[, c("a", "b", "c")]
  of_w <- function(a, b, c) t[t[, "a"] == a & t[, "b"] == b & t[, "c"] == c, ints]
  coefs <- t(mapply(function(a, b, c) {
    if (c == 1) -of_w(a, b, 1) - 2 * of_w(a, b, 2) else of_w(a, b, 2)
  }, rows$a, rows$b, rows$c))
  cbind(as.matrix(rows), coefs)
})

# The coefficients in a form free of overflow: with s = p + q and the shares p / s and q / s,
# G = 6 (p^5 + q^5) / (s^3 (pq)^2) = 6 (p_s^5 + q_s^5) / (s^2 p_s^2 q_s^2).
third_moment_coefficients <- function(p, q) {
  s <- p + q
  ps <- p / s
  qs <- q / s
  scale <- 6 * (ps^5 + qs^5) / (s * s * ps * ps * qs * qs)
  t <- third_moment_terms
  6 * t[, "c1"] + 6 * (p * p + q * q) / (p * q * s) * t[, "c2"] + 6 / s * t[, "c3"] + scale * t[, "c4"]
}
