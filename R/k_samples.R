# k samples: a list of samples as the first argument of the test's functions, `y` left out.

# The samples of a list or data frame, each checked as a sample of the two-sample test is, all of
# one kind (check_sample_kinds()); at least two. Elements are named in errors as `x$name` or
# `x[[i]]`.
check_test_samples <- function(x, na.rm, arg, call) {
  if (!is.list(x) || (is.object(x) && !is.data.frame(x))) {
    what <- if (is.list(x)) sprintf("an object of class <%s>", class(x)[[1L]])
            else describe_object(x)
    sorvane_abort(sprintf("`%s` must be a list of samples or a data frame, not %s.", arg, what),
                  call)
  }
  if (length(x) < 2L) {
    sorvane_abort(sprintf("`%s` must hold at least two samples, not %d.", arg, length(x)), call)
  }
  labels <- names(x)
  element <- if (is.null(labels)) rep("", length(x)) else labels
  element <- ifelse(element == "", sprintf("%s[[%d]]", arg, seq_along(x)),
                    sprintf("%s$%s", arg, element))
  empty <- which(lengths(x) == 0L)
  if (length(empty)) {
    sorvane_abort(sprintf(paste(
      "`%s` must hold at least one value, not none. A level of the group with no values gives",
      "such a sample in `split()`: leave these levels out with `split(..., drop = TRUE)` or",
      "`droplevels()` on the group."), element[[empty[[1L]]]]), call)
  }
  kinds <- vapply(x, sample_kind, "")
  samples <- lapply(seq_along(x), function(i) check_test_sample(x[[i]], na.rm, element[[i]], call))
  check_sample_kinds(kinds, element, call)
  check_pooled_size(lengths(samples), sprintf("The samples of `%s`", arg), call)
  names(samples) <- labels
  samples
}

# The list of samples, or the package's error when `y` was given beside it.
check_no_second_sample <- function(y_missing, arg, call) {
  if (!y_missing) {
    sorvane_abort(sprintf(paste(
      "`y` must be left out when `%s` is a list of samples; put every sample in the list."),
      arg), call)
  }
}

# The pass for checked samples: the two-sample pass for two, so that a list of two gives the
# two-sample results.
samples_pass <- function(samples) {
  if (length(samples) == 2L) return(pooled_pass(samples[[1L]], samples[[2L]]))
  k_sample_pass(unlist(samples, use.names = FALSE), lengths(samples))
}


# The data name of k samples: their names (those of the list, else the expressions in a call of
# list()), or "k samples" where they have none or there are more than five.
samples_name <- function(expr, samples) {
  k <- length(samples)
  labels <- names(samples)
  if (is.null(labels)) labels <- rep("", k)
  if (is.call(expr) && identical(expr[[1L]], quote(list)) && length(expr) == k + 1L) {
    unnamed <- labels == ""
    labels[unnamed] <- vapply(as.list(expr)[-1L][unnamed], sample_name, character(1))
  }
  if (k > 5L || any(labels == "")) return(sprintf("%d samples", k))
  paste(paste(labels[-k], collapse = ", "), "and", labels[[k]])
}

# The test of k >= 3 checked samples, in one compiled call; with `conf_level`, the bootstrap
# interval of the estimate from `B` resamples.
k_sample_test <- function(samples, method, B, data_name, call, conf_level = NULL) {
  sizes <- lengths(samples)
  values <- unlist(samples, use.names = FALSE)
  o <- .Call(`_Sorvane_KSampleTest`, values, sizes, match(method, test_methods), as.integer(B))
  result <- test_result(o, "assignments", length(values), sprintf("%d-sample", length(sizes)),
                        data_name, call, samples)
  if (is.null(conf_level)) result else with_conf_int(result, samples, B, conf_level)
}
