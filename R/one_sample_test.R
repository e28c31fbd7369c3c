# The one-sample test: teststat_test(x, y, ...) with `y` a distribution function or its name,
# which the generic hands here. Arguments after `...` are matched by name only, as in
# stats::ks.test(), so that the distribution's parameters can be given by position.

#' @name teststat_test
#' @rdname teststat_test
#' @section One sample:
#' `teststat_test(x, y, ...)`, `y` a continuous distribution function or its name and `...` its
#' parameters (as in [stats::ks.test()]), tests whether `x` comes from \eqn{F_0} = `y` with
#' \eqn{T_1 = n \int (F_n - F_0)^2 \, dt}{T1 = n * integral of (F_n - F0)^2 dt}. `method` is
#' `"auto"`, `"asymptotic"` or `"simulation"`; `fit = TRUE` fits a normal, lognormal,
#' exponential, gamma, Weibull, logistic or uniform family. See [sorvane_one_sample].
#' @examples
#' # one sample: is x normal with mean 1 and sd 2?
#' teststat_test(rnorm(50, 1, 2), "pnorm", mean = 1, sd = 2)
NULL

#' The one-sample test: its statistic, methods and accuracy
#'
#' How [teststat_test()] tests one sample against a distribution, `teststat_test(x, y, ...)`
#' with `y` a distribution function or its name.
#'
#' @details
#' `teststat_test(x, y, ...)` with `y` a continuous distribution function or its name
#' (`"pnorm"`, `pexp`, any function of \eqn{t} rising from 0 to 1) and `...` its parameters, by
#' name or by position as in [stats::ks.test()] (`teststat_test(x, "pnorm", 1, 2)`), tests
#' whether `x` is a sample from that distribution \eqn{F_0} with
#' \deqn{T_1 = n \int (F_n(t) - F_0(t))^2 \, dt,}{T1 = n * integral of (F_n(t) - F0(t))^2 dt,}
#' \eqn{F_n} the empirical distribution function of the \eqn{n} values of `x`: half the energy
#' goodness-of-fit statistic. Like \eqn{T} it weighs differences on the data scale, and it
#' needs \eqn{F_0} to have a finite mean (a Cauchy distribution is an error). \eqn{T_1} is
#' integrated numerically between the data and quantiles of \eqn{F_0} (relative error about
#' 1e-12 on smooth \eqn{F_0}). Arguments after `...` (`method`, `B`, `fit`, `na.rm`) must be
#' named. Discrete distributions, data outside the support of \eqn{F_0}, a function that is
#' not a distribution function and parameters that are not single finite numbers are errors.
#'
#' The p-value, by `method`:
#' * `"asymptotic"`: the limiting law of \eqn{T_1}, \eqn{\sum_j \lambda_j \chi^2_1}{sum_j
#'   lambda_j chi^2_1}, with \eqn{\lambda_j} the eigenvalues of the covariance \eqn{F_0(\min(s,
#'   t)) - F_0(s) F_0(t)}{F0(min(s, t)) - F0(s) F0(t)} as an operator over \eqn{dt}, computed
#'   for the given \eqn{F_0} (by Galerkin on the first 100 eigenfunctions of the Brownian
#'   bridge) and its tail by inversion of the moment generating function on a parabola through
#'   the saddlepoint (the trapezoidal rule; within 1e-16 in logs of the closed forms of
#'   chi-squared sums, from p near 1 to 1e-140), read from a table per law within the tail's
#'   bulk (p from 1e-11 to 1 - 1e-12; within 2e-13 in log p of the inversion); with known
#'   parameters matched to the exact mean, variance and third moment of \eqn{T_1} at \eqn{n}
#'   (see [teststat_null_moments()]: the top weight \eqn{\lambda_1} scaled to the exact
#'   skewness, then shifted and scaled), which brings it closer to simulation at small \eqn{n}
#'   (at 20 values within 8.2 % at p = 0.01 and 0.001 over 7 laws; far in the tail of a small
#'   sample, at 1e-4, it can be off by 31 %, where `"simulation"` is the accurate choice);
#' * `"simulation"`: samples of size \eqn{n} drawn from \eqn{F_0} by its quantile function
#'   (so `y` needs one: a name `"pname"` with a `"qname"`), on the package's generator for the
#'   distributions of stats, and on its threads for the normal, lognormal, exponential,
#'   Weibull, logistic and uniform, whose functions the package has of its own (the same draws
#'   on any number of threads): with `B` given exactly `B`, the p-value
#'   \eqn{(1 + b) / (B + 1)}; else until 100 reach \eqn{T_1} (Besag and Clifford's sequential
#'   p-value, 100 / draws, relative standard error at most about 10 %), at most 9999; with its
#'   standard error; with `fit = TRUE` a parametric bootstrap, each sample refitted;
#' * `"auto"`: `"asymptotic"`, except with `fit = TRUE` and fewer than 30 values, where the
#'   limiting law is conservative (at 10 values its size at the 5 % level is 3.4 to 4.5 %) and
#'   `"auto"` takes the parametric bootstrap, drawn until 100 samples reach \eqn{T_1} (for the
#'   Weibull, whose \eqn{T_1} on the fitted scale depends on the shape, which the bootstrap
#'   takes as estimated, its size at 10 values was 0.92, 5.1 and 11.1 % at the 1, 5 and 10 %
#'   levels over 16000 data sets).
#'
#' With `fit = TRUE` the parameters are estimated by maximum likelihood; `parameter` of the
#' result holds them. \eqn{T_1} carries the units of the data, so the test is taken on the
#' fitted scale, \eqn{T_1} divided by the fitted scale (the standard deviation of a normal, the
#' mean of an exponential, the scale of a Weibull, gamma or logistic, \eqn{e^\mu}{exp(meanlog)} of
#' a lognormal, the range of a uniform), whose null law for a location-scale or scale family is
#' free of the unknown parameters. Its limiting law is that of the covariance with the
#' estimation projected out, \eqn{F_0(\min(s, t)) - F_0(s) F_0(t) - g(s)' I^{-1} g(t)}{F0(min(s,
#' t)) - F0(s) F0(t) - g(s)' I^-1 g(t)} with \eqn{g} the gradient of \eqn{F_0} in its
#' parameters and \eqn{I} the Fisher information, at the fitted values (for the uniform's
#' range, whose estimate converges faster, the known-parameter law).
#' [teststat_null_moments()] gives the exact moments of \eqn{T_1} for a given \eqn{F_0}.
#' @seealso [teststat_test()], [teststat_null_moments()], and the tables of
#'   `vignette("validation", package = "Sorvane")`.
#' @examples
#' # is x normal with mean 1 and sd 2, or normal at all?
#' x <- rnorm(50, 1, 2)
#' teststat_test(x, "pnorm", mean = 1, sd = 2)
#' teststat_test(x, "pnorm", fit = TRUE)
#' teststat_test(rexp(30, 3), pexp, rate = 3)$p.value
#' @name sorvane_one_sample
NULL

# Fitted families with fewer values than this take the parametric bootstrap under "auto".
fit_bootstrap_below <- 30L

# The methods of the one-sample test.
one_sample_methods <- c("auto", "asymptotic", "simulation")

# `y` is the argument that the generic found to be a distribution, `...` its parameters; the
# user's call is the generic's.
one_sample_test <- function(x, y, ..., method = c("auto", "asymptotic", "simulation"), B = 9999,
                            fit = FALSE, na.rm = FALSE) {
  call <- sys.call(-1L)
  x_expr <- eval(quote(substitute(x)), parent.frame())
  y_expr <- substitute(y)
  env <- parent.frame(2L)
  method <- check_choice(method, one_sample_methods, "method", call)
  B_given <- !missing(B)
  if (B_given) {
    if (method == "asymptotic") {
      sorvane_abort(paste(
        "`B` sets the number of simulated samples and cannot be given with",
        "`method = \"asymptotic\"`; drop `B`, or use `method = \"simulation\"`."), call)
    }
    method <- "simulation"
  }
  B <- check_replicates(B, "B", call)
  fit <- check_flag(fit, "fit", call)
  na.rm <- check_flag(na.rm, "na.rm", call)
  x <- check_test_sample(x, na.rm, "x", call)
  params <- list(...)
  if (fit) {
    law <- fitted_law(y, y_expr, params, x, env, call)
    scale <- law$family$scale(unlist(law$params))
  } else {
    law <- one_sample_law(y, y_expr, params, x, env, call)
    scale <- 1
  }
  if (method == "simulation") check_simulation(law, call)
  data_name <- paste(sample_name(x_expr), "and", if (fit) {
    sprintf("%s with fitted %s", law$name, paste(names(law$params), collapse = " and "))
  } else law$label)
  n <- length(x)
  # below 30 values the limiting law of fitted families is conservative (at 10 values 3.4 to
  # 4.5 % at the 5 % level over 4000 data sets, a first run of tools/one-sample-size.R): the
  # bootstrap there
  if (method == "auto") method <- if (fit && n < fit_bootstrap_below) "simulation" else "asymptotic"
  breaks <- cached(list(law$fun, law$params), "breaks", function() law_breaks(law))
  statistic <- one_sample_statistic(x, law, breaks) / scale
  if (method == "simulation") {
    p <- simulated_p_value(statistic, law, n, B, fit, call, sequential = !B_given, breaks)
    label <- sprintf("%s %s", format_count(p$draws),
                     if (fit) "parametric bootstrap samples, each refitted" else
                       "samples drawn from F0")
    if (p$stopped) label <- sprintf("%s, drawn until %d had a statistic at least T1", label,
                                    sequential_stop)
  } else {
    # with fitted parameters, the law of T1 / scale is that of T1 of the member of scale 1
    if (fit) {
      limit <- fitted_tail_law(standard_law(law, x, env, call))
      log_p <- limit_log_p(statistic, limit)
      label <- "limiting law, a weighted sum of chi-squared variables"
    } else {
      # a + b Q' with Q' the limit of top weight adjusted to the exact skewness of T1 at n and
      # a, b to its exact mean and variance: closer to simulation at 20 values than two moments
      # (tools/results/one-sample-third-moment.md)
      limit <- matched_tail_law(law, n)
      log_p <- limit_log_p((statistic - limit$a) / limit$b, limit)
      label <- paste("limiting law, a weighted sum of chi-squared variables, matched to the",
                     "exact mean, variance and third moment")
    }
    p <- list(p = exp(log_p), log_p = log_p, se = NA_real_)
  }
  title <- if (fit) sprintf("fitted %s family", law$family$title) else law$label
  result <- list(
    statistic = c(T1 = statistic),
    parameter = if (fit) unlist(law$params),
    p.value = max(p$p, .Machine$double.xmin),
    log.p.value = p$log_p,
    p.value.se = p$se,
    method = sprintf("One-sample integrated squared ECDF distance test against %s (%s)",
                     title, label),
    alternative = "two-sided",
    data.name = data_name
  )
  if (!fit) result$moments <- cached_moments(law, n)
  class(result) <- c("sorvane_htest", "htest")
  result
}

# The law of the family that `y` names at the parameters fitted to `x`.
fitted_law <- function(y, y_expr, params, x, env, call) {
  resolved <- resolve_distribution(y, y_expr, env, call)
  family <- if (!is.null(resolved$name)) fit_families[[resolved$name]]
  if (is.null(family)) {
    sorvane_abort(sprintf(paste(
      "`fit = TRUE` fits the normal, lognormal, exponential, gamma, Weibull, logistic and",
      "uniform families (`y` one of %s), not %s; give the parameters of `y` instead."),
      paste0("\"", names(fit_families), "\"", collapse = ", "),
      if (is.null(resolved$name)) "an unnamed function" else sprintf("\"%s\"", resolved$name)),
      call)
  }
  if (length(params)) {
    sorvane_abort(sprintf(paste(
      "`fit = TRUE` estimates the parameters of `%s` from `x`; drop the parameters given",
      "in `...`, or use `fit = FALSE` to test against them."), resolved$name), call)
  }
  fitted <- fit_parameters(family, resolved$name, x, call)
  one_sample_law(get(resolved$name, envir = asNamespace("stats")), as.name(resolved$name),
                 fitted, x, env, call)
}

# The member of a fitted law's family with scale 1 (and location 0) and the fitted shape.
standard_law <- function(law, x, env, call) {
  one_sample_law(law$fun, as.name(law$name), law$family$standard(unlist(law$params)),
                 numeric(), env, call)
}

# Computed once per law (and per fit): the limiting law's eigenvalues, and the exact moments
# per sample size, kept for the last few laws, which a loop over data sets tests again and
# again.
cached_limit_law <- function(law, fit) {
  key <- list(law$fun, law$params, fit)
  cached(key, "limit", function() {
    grid <- law_grid(law)
    limit_eigenvalues(grid, if (fit && !isFALSE(law$family$regular)) fit_projection(law, grid))
  })
}

# The limiting law with fitted parameters, with the table of its tail.
fitted_tail_law <- function(law) {
  cached(list(law$fun, law$params), "fitted tail", function() {
    limit <- cached_limit_law(law, TRUE)
    limit$table <- limit_tail_table(limit)
    limit
  })
}

# The limiting law matched to the exact moments of T1 at n, with the table of its tail: the
# weights lambda_j of the limit Q with lambda_1 times (1 + delta), delta such that Q' has the
# exact skewness of T1 (delta = 0, two moments, where no delta in [-0.9, 20] gives it), and
# a + b Q' the exact mean and variance.
matched_tail_law <- function(law, n) {
  cached(list(law$fun, law$params, n), "matched tail", function() {
    limit <- cached_limit_law(law, FALSE)
    moments <- cached_moments(law, n)
    mu <- moments[["expectation"]]
    v <- moments[["variance"]]
    skewness <- (moments[["moment3"]] - 3 * mu * v - mu^3) / v^1.5
    weights <- function(delta) replace(limit$values, 1L, limit$values[[1L]] * (1 + delta))
    skewness_of <- function(delta) {
      w <- weights(delta)
      8 * sum(w^3) / (2 * sum(w^2))^1.5
    }
    delta <- if (is.finite(skewness) && skewness_of(-0.9) < skewness &&
                 skewness < skewness_of(20)) {
      stats::uniroot(function(d) skewness_of(d) - skewness, c(-0.9, 20), tol = 1e-13)$root
    } else 0
    matched <- list(values = weights(delta), rest = limit$rest, delta = delta)
    matched$b <- sqrt(v / (2 * sum(matched$values^2)))
    matched$a <- mu - matched$b * (sum(matched$values) + matched$rest)
    matched$table <- limit_tail_table(matched)
    matched
  })
}

cached_moments <- function(law, n) {
  cached(list(law$fun, law$params, n), "moments", function() one_sample_moments(law, n))
}

cached <- function(key, kind, compute) {
  value <- cache_lookup(key, kind)
  if (is.null(value)) {
    value <- compute()
    cache_store(key, kind, value)
  }
  value
}

# The value kept for `key` among the last 8 of its kind, or NULL.
cache_lookup <- function(key, kind) {
  for (entry in one_sample_cache[[kind]]) if (identical(entry$key, key)) return(entry$value)
  NULL
}

cache_store <- function(key, kind, value) {
  store <- one_sample_cache[[kind]]
  one_sample_cache[[kind]] <- c(list(list(key = key, value = value)), store)[seq_len(min(8L, length(store) + 1L))]
}

# Simulation draws samples by the quantile function of the law: one that R's functions give.
check_simulation <- function(law, call) {
  if (!law$has_quantile) {
    sorvane_abort(paste(
      "`method = \"simulation\"` draws samples by the quantile function of `y`, which needs",
      "`y` to be the name of a distribution function with one (\"pname\" with \"qname\"); use",
      "`method = \"asymptotic\"`."), call)
  }
}

# Samples drawn without a given B: until this many reach T1 (Besag and Clifford's sequential
# p-value, sequential_stop / draws, relative standard error at most 1 / sqrt(100) = 10 %), at
# most B.
sequential_stop <- 100

# The p-value from B samples drawn from the law (refitted where `fit`), each by its quantile
# function at uniform draws; `sequential`, until sequential_stop of them reach T1. Compiled
# code draws them for the distributions it knows (on the package's generator and threads).
simulated_p_value <- function(statistic, law, n, B, fit, call, sequential = FALSE,
                              breaks = law_breaks(law)) {
  stop <- if (sequential) sequential_stop else Inf
  if (!fit && !is.null(law$compiled)) {
    o <- .Call(`_Sorvane_OneSampleSimulation`, as.integer(n), as.integer(law$compiled[[1L]]),
               law$compiled[2:3], breaks, law$support, statistic, as.double(B), stop)
    return(draws_p_value(o[[1L]], o[[2L]], o[[3L]] == 1))
  }
  reached <- 0
  for (b in seq_len(B)) {
    draw <- law$quantile(stats::runif(n))
    value <- if (fit) {
      refit <- law
      refit$params <- as.list(law$family$fit(draw))
      refit$cdf <- function(t) do.call(law$fun, c(list(t), refit$params))
      refit$sf <- function(t) do.call(law$fun, c(list(t), refit$params, lower.tail = FALSE))
      refit$quantile <- function(u) do.call(get(sub("^p", "q", law$name)), c(list(u), refit$params))
      refit$upper <- function(e) do.call(get(sub("^p", "q", law$name)), c(list(e), refit$params, lower.tail = FALSE))
      refit$support <- range(refit$quantile(c(0, 1)))
      refit$compiled <- compiled_law(refit)
      one_sample_statistic(draw, refit) / law$family$scale(unlist(refit$params))
    } else {
      one_sample_statistic(draw, law)
    }
    if (value >= statistic * (1 - 1e-12)) reached <- reached + 1
    if (reached >= stop) return(draws_p_value(reached, b, TRUE))
  }
  draws_p_value(reached, B, FALSE)
}

# The p-value of `reached` of `draws` samples at least T1: reached / draws where the draws
# stopped at the sequential_stop-th, else (1 + reached) / (draws + 1); with its standard error.
draws_p_value <- function(reached, draws, stopped) {
  p <- if (stopped) reached / draws else (1 + reached) / (draws + 1)
  list(p = p, log_p = log(p), se = sqrt(p * (1 - p) / draws), draws = draws, stopped = stopped)
}

# The argument of the generic's `...` that is `y`: the one named so, else the first unnamed
# one (NULL where there is none).
one_sample_y <- function(...) {
  labels <- ...names()
  i <- if (is.null(labels)) 1L else {
    named <- match("y", labels)
    if (is.na(named)) match(TRUE, labels == "" | is.na(labels)) else named
  }
  if (is.na(i)) NULL else ...elt(i)
}

is_distribution <- function(y) is.function(y) || (is.character(y) && length(y) == 1L)

#' @name teststat_null_moments
#' @rdname teststat_null_moments
#' @param ... For a distribution `y`: its parameters, by name or by position.
#' @section One sample:
#' `teststat_null_moments(x, y, ...)` with `y` a continuous distribution function or its name
#' and `...` its parameters gives the exact moments of the one-sample statistic \eqn{T_1} of
#' [teststat_test()] when `x` is replaced by \eqn{n} = `length(x)` independent draws from
#' \eqn{F_0}: \eqn{E[T_1] = \int F_0 (1 - F_0) \, dt}{E[T1] = integral of F0 (1 - F0) dt} for
#' every \eqn{n}, and the variance and raw third moment, which depend on \eqn{n}. They are
#' integrals over ordered points of polynomials in \eqn{F_0} (derived by
#' `tools/derive-one-sample-kernels.py`), computed by nested Gauss-Legendre panels between
#' quantiles of \eqn{F_0}: their relative error is about 1e-13 on smooth laws (against the
#' closed forms of a uniform sample of one value and the mean \eqn{1 / \sqrt{\pi}}{1 /
#' sqrt(pi)} of the standard normal) and they agree with simulation.
#' @examples
#' # the moments of T1 for 20 draws from a normal with sd 2
#' teststat_null_moments(rnorm(20), "pnorm", 0, 2)
NULL

# teststat_null_moments() of a distribution `y`, called again by its user's call.
one_sample_null_moments <- function(x, y, ..., na.rm = FALSE) {
  call <- sys.call()
  call[[1L]] <- quote(teststat_null_moments)
  na.rm <- check_flag(na.rm, "na.rm", call)
  x <- check_test_sample(x, na.rm, "x", call)
  law <- one_sample_law(y, substitute(y), list(...), x, parent.frame(), call)
  cached_moments(law, length(x))
}
