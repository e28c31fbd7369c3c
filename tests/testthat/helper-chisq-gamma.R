# R versions of the law of a chi^2_v + S + G (a weight, v degrees of freedom, a shift S and a
# gamma G of shape k and scale theta) that "auto" fits to four moments, as oracles of
# src/chisq_gamma.cpp: the same fit, and the upper tail by numerical integration over the
# chi-squared term instead of the compiled series.

# The fitted law: c(a, k, theta, shift, v), or NULL where none has these moments. As the
# compiled fit: the largest root of 3 r3^2 = 2 r2 r4 (the cumulants left to the gamma) below
# the largest weight that leaves them positive, scanned downwards and bisected.
chisq_gamma_fit <- function(mean, variance, third, fourth, v = 1) {
  k2 <- variance
  k3 <- third
  k4 <- fourth - 3 * variance^2
  if (!isTRUE(k2 > 0 && k3 > 0 && k4 > 0 && v >= 1)) return(NULL)
  condition <- function(a) {
    r2 <- k2 - 2 * v * a^2
    r3 <- k3 - 8 * v * a^3
    r4 <- k4 - 48 * v * a^4
    3 * r3^2 - 2 * r2 * r4
  }
  top <- min(sqrt(k2 / (2 * v)), (k3 / (8 * v))^(1 / 3), (k4 / (48 * v))^(1 / 4))
  upper <- top
  upper_value <- condition(upper)
  lower <- NA
  for (i in 255:0) {
    candidate <- top * i / 256
    if ((condition(candidate) < 0) != (upper_value < 0)) {
      lower <- candidate
      break
    }
    upper <- candidate
    upper_value <- condition(candidate)
  }
  if (is.na(lower)) return(NULL)
  for (i in 1:200) {
    middle <- lower + (upper - lower) / 2
    if (middle <= lower || middle >= upper) break
    if ((condition(middle) < 0) == (upper_value < 0)) upper <- middle else lower <- middle
  }
  a <- lower + (upper - lower) / 2
  r2 <- k2 - 2 * v * a^2
  r3 <- k3 - 8 * v * a^3
  if (!(a > 0 && r2 > 0 && r3 > 0)) return(NULL)
  theta <- r3 / (2 * r2)
  if (theta > 2 * a) return(NULL)
  k <- r2 / theta^2
  c(a = a, k = k, theta = theta, shift = mean - v * a - k * theta, v = v)
}

# The log of P(a chi^2_v + S + G >= t): P(chi^2_v > (t - S) / a) plus the integral over the
# chi-squared term below that of the gamma's tail. With chi^2_v = z^2 and z = edge (1 - s^m),
# edge^2 = (t - S) / a, the integrand is smooth in s at both ends (m k >= 2 where the gamma's
# tail leaves 1); it is integrated in logs around its peak, which a grid finds, at a relative
# tolerance of 1e-13.
chisq_gamma_reference_log_tail <- function(t, law) {
  a <- law[["a"]]
  k <- law[["k"]]
  theta <- law[["theta"]]
  v <- law[["v"]]
  excess <- t - law[["shift"]]
  if (!(excess > 0)) return(0)
  edge <- sqrt(excess / a)
  m <- if (k < 1) 2 / k else 2
  log_beyond <- stats::pchisq(excess / a, v, lower.tail = FALSE, log.p = TRUE)
  log_integrand <- function(s) {
    sm <- s^m
    z <- edge * (1 - sm)
    rest <- a * ((edge * sm) * (edge + z))
    log_slope <- log(m * edge) + (m - 1) * log(s)
    log_density <- ifelse(z > 0, log(2 * z) + stats::dchisq(z * z, v, log = TRUE),
                          if (v == 1) log(2 * stats::dnorm(0)) else -Inf)
    log_slope + log_density +
      stats::pgamma(rest, k, scale = theta, lower.tail = FALSE, log.p = TRUE)
  }
  grid <- seq(0, 1, length.out = 4097)[-c(1, 4097)]
  values <- log_integrand(grid)
  top <- max(values)
  inside <- range(grid[values > top - 60])
  breaks <- unique(c(max(0, inside[[1]] - 1 / 4096), grid[which.max(values)],
                     min(1, inside[[2]] + 1 / 4096)))
  pieces <- vapply(seq_len(length(breaks) - 1), function(i) {
    stats::integrate(function(s) exp(log_integrand(s) - top), breaks[[i]], breaks[[i + 1]],
                     rel.tol = 1e-13, abs.tol = 0, subdivisions = 1000L)$value
  }, 0)
  log_integral <- top + log(sum(pieces))
  high <- max(log_beyond, log_integral)
  high + log1p(exp(min(log_beyond, log_integral) - high))
}

# The compiled tail and its log against the reference for the law fitted to the moments: NA
# from both where no law fits, else relative differences of the tails where they are at least
# 1e-300 and of their logs below (c(p = , log_p = )).
chisq_gamma_tail_errors <- function(t, mean, variance, third, fourth, v = 1) {
  p <- .Call("_Sorvane_ChisqGammaUpperTail", t, mean, variance, third, fourth, v,
             PACKAGE = "Sorvane")
  log_p <- .Call("_Sorvane_ChisqGammaLogUpperTail", t, mean, variance, third, fourth, v,
                 PACKAGE = "Sorvane")
  law <- chisq_gamma_fit(mean, variance, third, fourth, v)
  if (is.null(law)) return(c(p = if (is.na(p) && is.na(log_p)) NA else Inf, log_p = NA))
  reference <- chisq_gamma_reference_log_tail(t, law)
  if (reference >= log(1e-300)) {
    return(c(p = abs(p - exp(reference)) / exp(reference),
             log_p = abs(log_p - log(p)) / max(1, abs(log(p)))))
  }
  c(p = if (p <= 2e-300) 0 else Inf, log_p = abs(log_p - reference) / abs(reference))
}
