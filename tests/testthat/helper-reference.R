# Slow, literal transcriptions of the three moments, written for obviousness, not speed: every
# empirical distribution value is a fresh count, every sum runs in the defined order.

# Rounds doubles to the nearest single-precision value.
as_single <- function(v) readBin(writeBin(as.double(v), raw(), size = 4), "double", n = length(v), size = 4)

ref_max <- function(x) {
  if (length(x) == 0) return(-Inf)
  cur <- x[1]
  for (xk in x) {
    if (is.na(xk)) return(xk)
    if (xk > cur) cur <- xk
  }
  cur
}

ref_count <- function(x, t) {
  if (length(x) == 0) return(0L)
  if (is.na(t) || anyNA(x)) return(NA_integer_)
  sum(x <= t)
}

ref_grid <- function(x, y) c(as.double(y), ref_max(as.double(x)))

ref_expectation <- function(x, y) {
  x <- as.double(x)
  r <- as_single(1 / length(x))
  m <- length(y)
  g <- ref_grid(x, y)
  if (m == 0) return(0)
  acc <- 0
  for (i in seq_len(m)) {
    fl <- as_single(ref_count(x, g[i]) * r)
    fr <- ref_count(x, g[i + 1]) * r
    term <- (((fl - fl * fl) + (fr - fr * fr)) * 0.5) * (g[i + 1] - g[i])
    acc <- as_single(term + acc)
  }
  acc
}

# The variance by its defined loops. In double arithmetic (the default) every operation is the
# one the routine performs, in its order; with `num = gmp::as.bigq` the value is exact, and with
# magnitude = TRUE every term enters with its absolute value.
ref_variance <- function(p, q, x, y, num = as.double, magnitude = FALSE) {
  x <- as.double(x)
  m <- length(y)
  g <- ref_grid(x, y)
  n <- length(x)
  if (trunc(m - 1) <= 0) return(num(0))
  exact <- !identical(num, as.double)
  sum <- num(p) + num(q)
  prod <- num(p) * num(q)
  prod2 <- 2 * prod
  prod4 <- 4 * prod
  cubes <- num(p)^3 + num(q)^3
  k4 <- (prod2 * sum^2) / cubes - 4
  k10 <- (sum^2 * prod4) / cubes - 10
  k6 <- (prod2 * sum^2) / cubes - 6
  w <- (cubes + cubes) / (prod * sum^2)
  grid <- num(g)
  fv <- lapply(g, function(t) if (exact) num(ref_count(x, t)) / num(n) else ref_count(x, t) * (1 / n))
  f <- function(k) fv[[k + 1]]
  width <- function(k) if (magnitude) abs(grid[k + 2] - grid[k + 1]) else grid[k + 2] - grid[k + 1]
  phi <- if (magnitude) {
    w <- abs(w)
    function(u, v) u + abs(k4) * u * u + 3 * u * v + abs(k10) * u * u * v + 2 * u * v * v + abs(k6) * u * u * v * v
  } else {
    function(u, v) u + k4 * u * u - 3 * u * v - k10 * u * u * v + 2 * u * v * v + k6 * u * u * v * v
  }
  total <- num(0)
  for (i in (m - 1):1) {
    v_lo <- f(i)
    v_hi <- f(i + 1)
    a <- num(0)
    b <- num(0)
    for (l in (i - 1):0) {
      a <- ((phi(f(l), v_lo) + phi(f(l + 1), v_lo)) * w * 0.5) * width(l) + a
      b <- ((phi(f(l), v_hi) + phi(f(l + 1), v_hi)) * w * 0.5) * width(l) + b
    }
    c <- ((phi(f(i), f(i + 1)) + phi(f(i + 1), f(i + 1))) * w * 0.5) * width(i)
    total <- ((c + b) + a) * 0.5 * width(i) + total
  }
  total
}

# The expectation's trapezoid sum of F - F^2 in exact arithmetic, or its terms' magnitudes.
ref_expectation_exact <- function(x, y, num, magnitude = FALSE) {
  m <- length(y)
  if (m == 0) return(num(0))
  g <- ref_grid(x, y)
  f <- lapply(g, function(t) num(ref_count(x, t)) / num(length(x)))
  h <- lapply(f, function(v) v - v * v)
  total <- num(0)
  for (i in seq_len(m)) {
    term <- ((h[[i]] + h[[i + 1]]) * 0.5) * (num(g[i + 1]) - num(g[i]))
    total <- total + if (magnitude) abs(term) else term
  }
  total
}

# The triple kernel's terms: powers of u, v, w and the integers c1..c4 of each coefficient.
kernel_terms <- matrix(c(
  1, 0, 0, 0, 0, 0, 1,        1, 1, 0, 0, 10, -14, -12,     1, 0, 1, 0, 1, -1, -3,
  1, 2, 0, 2, -19, 25, 18,    1, 1, 1, 1, -27, 37, 30,      1, 0, 2, 0, -1, 1, 2,
  1, 2, 1, -5, 45, -59, -42,  1, 1, 2, -1, 17, -23, -18,    1, 2, 2, 3, -26, 34, 24,
  2, 0, 0, 0, 14, -20, -16,   2, 1, 0, 10, -95, 125, 90,    2, 0, 1, 2, -38, 52, 40,
  2, 2, 0, -12, 104, -136, -96, 2, 1, 1, -25, 225, -295, -210, 2, 0, 2, -2, 24, -32, -24,
  2, 2, 1, 27, -234, 306, 216, 2, 1, 2, 15, -130, 170, 120, 2, 2, 2, -15, 130, -170, -120
), ncol = 7, byrow = TRUE, dimnames = list(NULL, c("a", "b", "c", "c1", "c2", "c3", "c4")))

# The third moment by its defined loops, in whatever arithmetic `num` converts to: gmp's bigq
# for exact values. With magnitude = TRUE every term enters with its absolute value, which
# bounds the size of the rounding errors a double computation can make.
ref_moment3 <- function(p, q, x, y, num = as.double, magnitude = FALSE) {
  x <- as.double(x)
  m <- length(y)
  g <- ref_grid(x, y)
  n <- length(x)
  if (trunc(m - 1) <= 0) return(num(0))
  p <- num(p)
  q <- num(q)
  sum <- p + q
  prod <- p * q
  fifths <- p^5 + q^5
  lambda <- prod * sum^2 / fifths
  scale <- 6 * fifths / (sum^3 * prod^2)
  coef <- lambda * (kernel_terms[, "c1"] * prod * sum + kernel_terms[, "c2"] * (p^2 + q^2) +
    kernel_terms[, "c3"] * prod) + kernel_terms[, "c4"]
  grid <- num(g)
  fv <- lapply(seq_along(g), function(k) num(ref_count(x, g[k])) / num(n))
  if (magnitude) {
    coef <- abs(coef)
    scale <- abs(scale)
  }
  f <- function(k) fv[[k + 1]]
  width <- function(k) if (magnitude) abs(grid[k + 2] - grid[k + 1]) else grid[k + 2] - grid[k + 1]
  psi <- function(u, v, w) {
    sum(coef * u^kernel_terms[, "a"] * v^kernel_terms[, "b"] * w^kernel_terms[, "c"])
  }
  tau <- function(v, w, l) ((psi(f(l + 1), v, w) + psi(f(l), v, w)) * scale * 0.5) * width(l)
  total <- num(0)
  for (i in (m - 1):1) {
    w_lo <- f(i)
    w_hi <- f(i + 1)
    mid_lo <- num(0)
    mid_hi <- num(0)
    for (j in rev(seq_len(i - 1))) {
      v_lo <- f(j)
      v_hi <- f(j + 1)
      i_ll <- i_lh <- i_hl <- i_hh <- num(0)
      for (l in (j - 1):0) {
        i_ll <- tau(v_lo, w_lo, l) + i_ll
        i_lh <- tau(v_hi, w_lo, l) + i_lh
        i_hl <- tau(v_lo, w_hi, l) + i_hl
        i_hh <- tau(v_hi, w_hi, l) + i_hh
      }
      i_lh <- tau(v_hi, w_lo, j) + i_lh
      i_hh <- tau(v_hi, w_hi, j) + i_hh
      mid_lo <- width(j) * ((i_lh + i_ll) * 0.5) + mid_lo
      mid_hi <- width(j) * ((i_hl + i_hh) * 0.5) + mid_hi
    }
    c_lo <- num(0)
    c_hi <- num(0)
    for (l in (i - 1):0) {
      c_lo <- tau(w_lo, w_hi, l) + c_lo
      c_hi <- tau(w_hi, w_hi, l) + c_hi
    }
    c_hi <- tau(w_hi, w_hi, i) + c_hi
    d <- width(i)
    total <- ((((c_hi + c_lo) * 0.5 * d) + mid_hi) + mid_lo) * 0.5 * d + total
  }
  total
}

# A random pair of samples with ties, duplicates, signed zeros and an unsorted y.
random_samples <- function(max_n = 8, max_m = 7) {
  pool <- c(-0, 0, 0.5, 1, 2, 2, 2.5, 3, -1.25, round(stats::runif(4, -3, 5), 2))
  list(x = sample(pool, sample(0:max_n, 1), replace = TRUE),
       y = sample(pool, sample(0:max_m, 1), replace = TRUE))
}
