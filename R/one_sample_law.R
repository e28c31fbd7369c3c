# The null distribution F0 of the one-sample test: what `y` and its parameters name, checked
# before any work, as one object that the statistic, the moments and the p-values read.
#
# A law is a list with
#   label     how the data name shows it: "pnorm(mean = 1, sd = 2)";
#   cdf, sf   F0 and 1 - F0 at a vector of points (sf from the upper tail where the
#             distribution function has one, else 1 - cdf);
#   quantile  Q(u) at a vector of u, and upper(e) = Q(1 - e), from the quantile function where
#             one is known, else by inverting cdf;
#   density   the density function where one is known (fitted families), else NULL;
#   support   the interval outside which F0 is 0 or 1;
#   family    the entry of fit_families, where `y` names one of them, else NULL;
#   params    the parameters, named as the distribution function names them.

# Distribution functions of discrete laws, which the test does not take.
discrete_distributions <- c("pbinom", "ppois", "pgeom", "pnbinom", "phyper", "psignrank",
                            "pwilcox")

# The distribution function named or given as `y`, with its name where it has one.
resolve_distribution <- function(y, y_expr, env, call) {
  if (is.character(y)) {
    if (is.na(y) || !nzchar(y)) {
      sorvane_abort(sprintf("`y` must name a distribution function, such as \"pnorm\", not %s.",
                            describe_value(y)), call)
    }
    f <- get0(y, envir = env, mode = "function")
    if (is.null(f)) {
      sorvane_abort(sprintf(paste(
        "`y` must name a distribution function, such as \"pnorm\"; no function \"%s\" was",
        "found."), y), call)
    }
    return(list(fun = f, name = y, env = env))
  }
  name <- if (is.symbol(y_expr)) as.character(y_expr) else if (
    is.call(y_expr) && identical(y_expr[[1L]], quote(`::`))) as.character(y_expr[[3L]])
  # a function of stats given by value is known by its name
  if (is.null(name) || !identical(get0(name, envir = env, mode = "function"), y)) {
    name <- NULL
    for (candidate in c(names(fit_families), "pt", "pbeta", "pchisq", "pf", "pcauchy",
                        discrete_distributions)) {
      if (identical(y, get0(candidate, envir = asNamespace("stats")))) name <- candidate
    }
  }
  list(fun = y, name = name, env = env)
}

# The parameters given in `...`, named as the distribution function's formals after the first
# (as positional arguments would be matched), each a single finite number.
match_parameters <- function(fun, params, name, call) {
  if (!length(params)) return(list())
  formal_names <- setdiff(names(formals(fun)), c("...", "lower.tail", "log.p"))[-1L]
  given <- names(params)
  if (is.null(given)) given <- rep("", length(params))
  named <- nzchar(given)
  if (!"..." %in% names(formals(fun))) {
    full <- pmatch(given[named], formal_names, duplicates.ok = FALSE)
    if (anyNA(full)) {
      sorvane_abort(sprintf("`%s` has no parameter `%s`; its parameters are %s.",
                            name %||% "y", given[named][is.na(full)][[1L]],
                            paste0("`", formal_names, "`", collapse = ", ")), call)
    }
    given[named] <- formal_names[full]
  }
  free <- setdiff(formal_names, given[named])
  if (sum(!named) > length(free)) {
    sorvane_abort(sprintf("`%s` takes %d parameters, not the %d given.", name %||% "y",
                          length(formal_names), length(params)), call)
  }
  given[!named] <- free[seq_len(sum(!named))]
  names(params) <- given
  for (p in given) {
    value <- params[[p]]
    if (!is.numeric(value) || length(value) != 1L || is.object(value) || !is.finite(value)) {
      sorvane_abort(sprintf(
        "The parameter `%s` of `%s` must be a single finite number, not %s.", p,
        name %||% "y", describe_value(value)), call)
    }
    params[[p]] <- as.double(value)
  }
  params
}

`%||%` <- function(a, b) if (is.null(a)) b else a

# The law of the null distribution, checked: the parameters, a distribution function in [0, 1]
# that does not decrease, a continuous one, a finite mean, the data inside its support.
one_sample_law <- function(y, y_expr, params, x, env, call) {
  resolved <- resolve_distribution(y, y_expr, env, call)
  name <- resolved$name
  if (!is.null(name) && name %in% discrete_distributions) {
    sorvane_abort(sprintf(paste(
      "`y` is the distribution function of a discrete law (%s); the one-sample test takes",
      "continuous distributions only. For discrete data compare two samples, or use",
      "`stats::chisq.test()`."), name), call)
  }
  params <- match_parameters(resolved$fun, params, name, call)
  fun <- resolved$fun
  # a distribution of stats, checked once for its parameters: again only the data's support
  key <- list(fun, name, params)
  law <- cache_lookup(key, "law")
  if (!is.null(law)) {
    check_support(law, x, call)
    return(law)
  }
  family <- if (!is.null(name)) fit_families[[name]]
  if (!is.null(family) && !is.null(family$check)) family$check(params, call)
  if (identical(name, "pcauchy") || (identical(name, "pt") && isTRUE(params$df <= 1))) {
    abort_no_mean(sprintf("%s(%s)", name, format_parameters(params)), call)
  }
  cdf <- function(t) do.call(fun, c(list(t), params))
  # the upper tail directly where the function has one
  has_tail <- "lower.tail" %in% names(formals(fun))
  sf <- if (has_tail) function(t) do.call(fun, c(list(t), params, lower.tail = FALSE)) else
    function(t) 1 - cdf(t)
  label <- sprintf("%s(%s)", name %||% "F0", format_parameters(params))
  qname <- if (!is.null(name) && startsWith(name, "p")) sub("^p", "q", name)
  qfun <- if (!is.null(qname)) get0(qname, envir = resolved$env, mode = "function")
  dname <- if (!is.null(name) && startsWith(name, "p")) sub("^p", "d", name)
  dfun <- if (!is.null(dname)) get0(dname, envir = resolved$env, mode = "function")
  law <- list(label = label, name = name, fun = fun, params = params, cdf = cdf, sf = sf,
              family = family)
  check_distribution_values(law, x, call)
  law$support <- law_support(law, qfun)
  law$has_quantile <- !is.null(qfun) && "lower.tail" %in% names(formals(qfun))
  if (law$has_quantile) {
    law$quantile <- function(u) do.call(qfun, c(list(u), params))
    law$upper <- function(e) do.call(qfun, c(list(e), params, lower.tail = FALSE))
  } else {
    law$quantile <- function(u) invert_cdf(law$cdf, u, law$support)
    law$upper <- function(e) invert_cdf(law$sf, e, law$support, upper = TRUE)
  }
  if (!is.null(dfun)) law$density <- function(t) do.call(dfun, c(list(t), params))
  law$compiled <- compiled_law(law)
  check_finite_mean(law, call)
  check_support(law, x, call)
  if (!is.null(law$compiled)) cache_store(key, "law", law)
  law
}

format_parameters <- function(params) {
  if (!length(params)) return("")
  paste(names(params), "=", vapply(params, format, character(1), digits = 7), collapse = ", ")
}

abort_no_mean <- function(label, call) {
  sorvane_abort(sprintf(paste(
    "`y` is %s, a distribution without a finite mean; T1 integrates over the data scale and",
    "needs one (a t distribution needs df > 1)."), label), call)
}

# F0 at points across many scales and at the data: values in [0, 1] that do not decrease, from
# 0 to 1, with no jump at the data.
check_distribution_values <- function(law, x, call) {
  probes <- sort(c(-10^(300:-2), 0, 10^(-2:300), if (length(x)) c(min(x), max(x))))
  values <- tryCatch(law$cdf(probes), error = function(e) {
    sorvane_abort(sprintf("`y` failed on a vector of points: %s", conditionMessage(e)), call)
  })
  bad <- !is.numeric(values) || length(values) != length(probes) || anyNA(values)
  if (bad || any(values < 0 | values > 1) || any(diff(values) < 0)) {
    what <- if (bad) "returns no number in [0, 1] for every point of a vector" else if (
      any(values < 0 | values > 1)) "takes values outside [0, 1]" else "decreases"
    sorvane_abort(sprintf(paste(
      "`y` must be a distribution function, which rises from 0 to 1; %s %s."),
      law$label, what), call)
  }
  if (values[[1L]] > 1e-12 || values[[length(values)]] < 1 - 1e-12) {
    sorvane_abort(sprintf(paste(
      "`y` must be a distribution function, which rises from 0 to 1; %s stays between %s and",
      "%s."), law$label, format(values[[1L]], digits = 3),
      format(values[[length(values)]], digits = 3)), call)
  }
  # the continuous distributions of stats have no jumps; for others the first 1000 values tell
  if (!is.null(compiled_law(law))) return(invisible())
  x <- x[seq_len(min(length(x), 1000L))]
  left <- law$cdf(x - 1e-7 * pmax(1, abs(x)))
  if (any(law$cdf(x) - left > 1e-3)) {
    sorvane_abort(sprintf(paste(
      "`y` jumps at the data: %s is a discrete distribution function (or has atoms); the",
      "one-sample test takes continuous distributions only."), law$label), call)
  }
}

# The interval outside which F0 is 0 or 1: from the quantile function where there is one, else
# by bisection on the points where F0 leaves 0 and reaches 1.
law_support <- function(law, qfun) {
  if (!is.null(qfun)) {
    ends <- suppressWarnings(do.call(qfun, c(list(c(0, 1)), law$params)))
    if (all(!is.na(ends))) return(ends)
  }
  # an end where F0 (or 1 - F0) is 0 beyond it and rises from 0 within a millionth of it to
  # at least 1e-12; tails that merely round to 0 (pnorm below -38) rise far more slowly
  edge <- function(sign) {
    f <- if (sign < 0) law$cdf else law$sf
    far <- sign * 10^(0:300)
    zero <- which(f(far) == 0)
    if (!length(zero)) return(sign * Inf)
    hi <- far[[zero[[1L]]]]
    lo <- if (zero[[1L]] == 1L) -sign else far[[zero[[1L]] - 1L]]
    for (i in 1:200) {
      mid <- (lo + hi) / 2
      if (f(mid) == 0) hi <- mid else lo <- mid
    }
    if (f(hi - sign * 1e-6 * max(1, abs(hi))) < 1e-12) return(sign * Inf)
    hi
  }
  c(edge(-1), edge(1))
}

# Q(u) by inverting a continuous distribution function (or, with `upper`, Q(1 - e) by
# inverting the upper tail function), each point to a relative tolerance of 1e-13.
invert_cdf <- function(f, u, support, upper = FALSE) {
  one <- function(p) {
    lo <- if (is.finite(support[[1L]])) support[[1L]] else -1
    hi <- if (is.finite(support[[2L]])) support[[2L]] else 1
    below <- function(t) if (upper) f(t) > p else f(t) < p
    while (!below(lo)) lo <- lo - 2 * max(1, abs(lo))
    while (below(hi)) hi <- hi + 2 * max(1, abs(hi))
    g <- if (upper) function(t) p - f(t) else function(t) f(t) - p
    stats::uniroot(g, c(lo, hi), tol = 1e-13 * max(1, abs(lo), abs(hi)))$root
  }
  vapply(u, one, double(1))
}

# A finite mean: the tails of F0 fall faster than 1 / t. At the quantiles 1 - 1e-6 and
# 1 - 1e-12, t (1 - F0(t)) falls by the factor 1e-6^(1 - 1 / alpha) for a tail like
# t^-alpha: by at least half for alpha >= 1.06, not at all for the Cauchy (alpha = 1).
check_finite_mean <- function(law, call) {
  ratio <- function(t, tail) {
    values <- abs(t) * tail
    if (!all(is.finite(values)) || values[[1L]] == 0) return(0)
    values[[2L]] / values[[1L]]
  }
  e <- c(1e-6, 1e-12)
  upper <- if (is.finite(law$support[[2L]])) 0 else {
    t <- law$upper(e)
    ratio(t, law$sf(t))
  }
  lower <- if (is.finite(law$support[[1L]])) 0 else {
    t <- law$quantile(e)
    ratio(t, law$cdf(t))
  }
  if (max(upper, lower) > 0.5) abort_no_mean(law$label, call)
}

# The data inside the support of F0: a value where F0 is 0 or 1 around it is impossible under
# the null.
check_support <- function(law, x, call) {
  outside <- x < law$support[[1L]] | x > law$support[[2L]]
  if (any(outside)) {
    sorvane_abort(sprintf(paste(
      "`x` has %d value%s outside the support of %s, [%s, %s] (the first, %s); the data",
      "cannot come from it."), sum(outside), if (sum(outside) > 1) "s" else "", law$label,
      format(law$support[[1L]], digits = 7), format(law$support[[2L]], digits = 7),
      format(x[outside][[1L]], digits = 7)), call)
  }
}
