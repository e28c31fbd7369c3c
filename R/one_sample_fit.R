# Fitted parameters for the one-sample test: maximum likelihood for the families that
# `fit = TRUE` takes, each with the parameter that carries the data's scale, and what the
# limiting law needs of the estimation (the scores, the gradient of F0, the information).

# The families, by their distribution functions: their maximum likelihood estimates, the scale
# (T1 on the fitted scale is T1 / scale), and the member of scale 1 (and location 0) with the
# fitted shape, whose T1 has the law of T1 / scale.
fit_families <- list(
  pnorm = list(
    title = "normal",
    fit = function(x) c(mean = mean(x), sd = sqrt(mean((x - mean(x))^2))),
    scale = function(p) p[["sd"]],
    standard = function(p) list(mean = 0, sd = 1)),
  plnorm = list(
    title = "lognormal",
    fit = function(x) {
      l <- log(x)
      c(meanlog = mean(l), sdlog = sqrt(mean((l - mean(l))^2)))
    },
    scale = function(p) exp(p[["meanlog"]]),
    standard = function(p) list(meanlog = 0, sdlog = p[["sdlog"]])),
  pexp = list(
    title = "exponential",
    fit = function(x) c(rate = 1 / mean(x)),
    scale = function(p) 1 / p[["rate"]],
    standard = function(p) list(rate = 1)),
  pgamma = list(
    title = "gamma",
    # the shape solves log(k) - digamma(k) = log(mean) - mean(log x), by Newton from
    # Minka's starting value
    fit = function(x) {
      s <- log(mean(x)) - mean(log(x))
      k <- (3 - s + sqrt((s - 3)^2 + 24 * s)) / (12 * s)
      for (i in 1:50) {
        step <- (log(k) - digamma(k) - s) / (1 / k - trigamma(k))
        k <- k - step
        if (abs(step) < 1e-14 * k) break
      }
      c(shape = k, rate = k / mean(x))
    },
    scale = function(p) 1 / p[["rate"]],
    standard = function(p) list(shape = p[["shape"]], rate = 1)),
  pweibull = list(
    title = "Weibull",
    # the shape solves sum x^k log x / sum x^k - 1/k - mean(log x) = 0, by Newton on log k
    fit = function(x) {
      l <- log(x)
      k <- 1.2 / stats::sd(l)
      for (i in 1:100) {
        z <- exp(k * (l - max(l)))
        a <- sum(z * l) / sum(z)
        b <- sum(z * l^2) / sum(z)
        f <- a - 1 / k - mean(l)
        step <- f / (b - a^2 + 1 / k^2)
        k <- max(k - step, k / 2)
        if (abs(step) < 1e-14 * k) break
      }
      c(shape = k, scale = mean(x^k)^(1 / k))
    },
    scale = function(p) p[["scale"]],
    standard = function(p) list(shape = p[["shape"]], scale = 1)),
  plogis = list(
    title = "logistic",
    # the score equations by Newton on (location, log scale), from the moments
    fit = function(x) {
      theta <- c(stats::median(x), log(stats::sd(x) * sqrt(3) / pi))
      loglik <- function(th) sum(stats::dlogis(x, th[[1L]], exp(th[[2L]]), log = TRUE))
      o <- stats::optim(theta, function(th) -loglik(th), method = "BFGS",
                        control = list(reltol = 1e-15, maxit = 500))
      c(location = o$par[[1L]], scale = exp(o$par[[2L]]))
    },
    scale = function(p) p[["scale"]],
    standard = function(p) list(location = 0, scale = 1)),
  punif = list(
    title = "uniform",
    fit = function(x) c(min = min(x), max = max(x)),
    scale = function(p) p[["max"]] - p[["min"]],
    standard = function(p) list(min = 0, max = 1),
    # the range's estimate converges at rate 1 / n: the limit keeps the known-range law
    regular = FALSE)
)

# The parameters of `family` fitted to `x`, as the distribution function names them; the
# package's error where the data cannot be fitted (values at or below 0 for the families on
# the positive half-line, fewer than two distinct values).
fit_parameters <- function(family, name, x, call) {
  positive <- name %in% c("plnorm", "pexp", "pgamma", "pweibull")
  if (positive && any(x <= 0)) {
    sorvane_abort(sprintf(paste(
      "`x` must be positive to fit the %s family (`fit = TRUE`); it has %d value%s at or",
      "below 0."), family$title, sum(x <= 0), if (sum(x <= 0) > 1) "s" else ""), call)
  }
  if (length(unique(x)) < 2L) {
    sorvane_abort(sprintf(
      "`x` must hold at least two distinct values to fit the %s family (`fit = TRUE`).",
      family$title), call)
  }
  as.list(family$fit(x))
}

# What the limiting law needs of the estimation at the fitted parameters, on the law's grid:
# the gradient g of F0 in the parameters at the nodes, the scores' integrals against the
# basis' derivatives, and the inverse Fisher information, by central differences of the
# distribution and density functions in the parameters (relative step 1e-5).
fit_projection <- function(law, grid, size = 100L) {
  p <- unlist(law$params)
  dfun <- get(sub("^p", "d", law$name), envir = asNamespace("stats"))
  t <- grid$t
  g <- matrix(0, length(t), length(p))
  score <- matrix(0, length(t), length(p))
  for (j in seq_along(p)) {
    h <- 1e-5 * max(abs(p[[j]]), 1e-3)
    up <- down <- as.list(p)
    up[[j]] <- p[[j]] + h
    down[[j]] <- p[[j]] - h
    g[, j] <- (do.call(law$fun, c(list(t), up)) - do.call(law$fun, c(list(t), down))) / (2 * h)
    score[, j] <- (do.call(dfun, c(list(t), up, log = TRUE)) -
                     do.call(dfun, c(list(t), down, log = TRUE))) / (2 * h)
  }
  f <- do.call(dfun, c(list(t), law$params))
  score[f == 0, ] <- 0
  info <- crossprod(score * sqrt(grid$weight * f))
  k <- seq_len(size)
  # d phi_k(F0(x)) = sqrt(2) k pi cos(k pi F0(x)) f(x) dx
  derivative <- sqrt(2) * outer(rep(1, length(t)), k * pi) * cos(pi * outer(grid$u, k))
  a <- crossprod(score * (grid$weight * f), derivative)
  list(g = g, info_inverse = solve(info), a = a)
}
