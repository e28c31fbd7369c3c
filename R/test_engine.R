# The engine that the two- and k-sample tests share: one compiled call sorts the pooled values
# once and takes the method (src/method_choice.cpp chooses that of "auto", with its limits),
# and the result is built here.

# The methods of the test, in the order of their codes in compiled code.
test_methods <- c("auto", "gamma", "exact", "permutation")

# The methods taken, by their codes in compiled code (TakenMethod of src/method_choice.h).
taken_methods <- c("gamma", "chisq-gamma", "exact", "tail", "permutation", "too many",
                   "importance", "paths")

# The htest of a compiled test's outcome `o` (OutcomeVector() of src/method_choice.cpp) over the
# splits or assignments (`unit`) of `n` pooled values, the list of `samples` kept for the
# interval and plot(); the package's error where `"exact"` would
# enumerate too many of them or where T is beyond the range of doubles.
test_result <- function(o, unit, n, title, data_name, call, samples) {
  taken <- o[[10L]]
  if (taken == 6) {
    sorvane_abort(sprintf(paste(
      "`method = \"exact\"` would enumerate %s %s of %d pooled values, too many;",
      "use `method = \"gamma\"` or `method = \"permutation\"`."), format_count(o[[17L]]), unit,
      n), call)
  }
  statistic <- o[[1L]]
  if (!is.finite(statistic)) statistic_in_units(o[[2L]], o[[3L]], call)
  method <- if (taken <= 2 && title == "Two-sample") two_sample_fitted[[taken]] else {
    label <- switch(taken,
      fitted_labels[[1L]],
      fitted_labels[[2L]],
      sprintf("exact, over all %s %s", format_count(o[[17L]]), unit),
      sprintf("exact tail count over all %s %s", format_count(o[[17L]]), unit),
      random_draws_label(o[[14L]], o[[16L]], o[[18L]], unit),
      NULL,
      sprintf("importance sampling over %s %s", format_count(o[[14L]]), unit),
      sprintf("share over the lattice paths of all %s %s", format_count(o[[17L]]), unit)
    )
    paste0(title, " integrated squared ECDF difference test (", label, ")")
  }
  result <- list(
    statistic = c(T = statistic),
    p.value = o[[11L]],
    log.p.value = o[[12L]],
    p.value.se = o[[13L]],
    estimate = effect_estimate(statistic, lengths(samples)),
    method = method,
    alternative = "two-sided",
    data.name = data_name,
    moments = c(expectation = o[[7L]], variance = o[[8L]], moment3 = o[[9L]]),
    samples = samples
  )
  # not structure(), which costs a small test a tenth of its time
  class(result) <- c("sorvane_htest", "htest")
  result
}

# The labels of the fitted laws, and the method strings of the two-sample test that has them
# (pasted once: a paste() costs a small test a twentieth of its time).
fitted_labels <- c("three-moment gamma approximation",
                   "gamma approximation with a chi-squared term, four moments")

two_sample_fitted <- paste0("Two-sample integrated squared ECDF difference test (", fitted_labels,
                            ")")

# How the random draws are named in the method string: their number, and why "auto" stopped
# them (`stopped`: 0 after B, 1 at the `stop`-th draw with a statistic at least T, 2 at its
# budget).
random_draws_label <- function(draws, stopped, stop, unit) {
  label <- sprintf("%s random %s", format_count(draws),
                   if (draws == 1) sub("s$", "", unit) else unit)
  if (stopped == 1) return(sprintf("%s, drawn until %d had a statistic at least T", label, stop))
  if (stopped == 2) return(sprintf("%s, as many as its budget allows", label))
  label
}

# T in the units of the data, or the package's error when it is beyond the range of doubles.
statistic_in_units <- function(statistic, scale, call) {
  value <- statistic * scale
  if (!is.finite(value)) {
    sorvane_abort(sprintf(paste(
      "The statistic T of these samples is about %s, beyond the range of double precision;",
      "rescale the samples (T scales with them)."),
      format_power_of_ten(log10(statistic) + log10(scale))), call)
  }
  value
}

format_power_of_ten <- function(e) sprintf("10^%d", as.integer(floor(e)))
