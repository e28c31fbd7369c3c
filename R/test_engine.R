# The engine that the two- and k-sample tests share: one compiled call sorts the pooled values
# once and takes the method (src/auto_policy.cpp chooses that of "auto", with the limits of
# src/auto_limits.h), and the result is built here from its named list.

# The methods of the test by their codes in compiled code, the methods taken and the labels of
# their method strings: the registry of compiled code (src/method_registry.cpp), read when the
# package loads (read_method_registry()).
test_methods <- NULL
taken_methods <- NULL
taken_labels <- NULL
# the method strings of the two-sample test's fitted laws, pasted once: a paste() costs a small
# test a twentieth of its time
two_sample_fitted <- NULL

# Fills the registry's bindings of the namespace `ns`; called by .onLoad().
read_method_registry <- function(ns) {
  registry <- .Call(`_Sorvane_MethodRegistry`)
  taken <- registry$taken
  labels <- taken$label
  names(labels) <- taken$name
  assign("test_methods", registry$asked, envir = ns)
  assign("taken_methods", taken$name, envir = ns)
  assign("taken_labels", labels, envir = ns)
  assign("two_sample_fitted",
         paste0("Two-sample integrated squared ECDF difference test (", labels[1:2], ")"),
         envir = ns)
}

# The htest of a compiled test's outcome `o` (OutcomeList() of src/test_outcome.cpp) over the
# splits or assignments (`unit`) of `n` pooled values, the list of `samples` kept for the
# interval and plot(); the package's error where `"exact"` would enumerate too many of them or
# where T is beyond the range of doubles.
test_result <- function(o, unit, n, title, data_name, call, samples) {
  taken <- o$method
  name <- taken_methods[[taken]]
  if (name == "too many") {
    sorvane_abort(sprintf(paste(
      "`method = \"exact\"` would enumerate %s %s of %d pooled values, too many;",
      "use `method = \"gamma\"` or `method = \"permutation\"`."), format_count(o$count), unit,
      n), call)
  }
  statistic <- o$statistic
  if (!is.finite(statistic)) statistic_in_units(o$pooled_statistic, o$scale, call)
  method <- if (taken <= 2 && title == "Two-sample") two_sample_fitted[[taken]] else {
    label <- taken_labels[[taken]]
    label <- switch(name,
      gamma = , "chisq-gamma" = label,
      permutation = random_draws_label(label, o$draws, o$stopped, o$stop, unit),
      importance = sprintf(label, format_count(o$draws), unit),
      sprintf(label, format_count(o$count), unit)
    )
    paste0(title, " integrated squared ECDF difference test (", label, ")")
  }
  result <- list(
    statistic = c(T = statistic),
    p.value = o$p_value,
    log.p.value = o$log_p_value,
    p.value.se = o$se,
    estimate = effect_estimate(statistic, lengths(samples)),
    method = method,
    alternative = "two-sided",
    data.name = data_name,
    moments = c(expectation = o$expectation, variance = o$variance, moment3 = o$moment3),
    samples = samples
  )
  # not structure(), which costs a small test a tenth of its time
  class(result) <- c("sorvane_htest", "htest")
  result
}

# How the random draws are named in the method string (`label`, the registry's): their number,
# and why "auto" stopped them (`stopped`: 0 after B, 1 at the `stop`-th draw with a statistic at
# least T, 2 at its budget).
random_draws_label <- function(label, draws, stopped, stop, unit) {
  label <- sprintf(label, format_count(draws), if (draws == 1) sub("s$", "", unit) else unit)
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
