# Argument checks at the R boundary. The compiled routines trust what passes here. Every error
# names the argument and says what was wrong; `call` is the user's call to the exported function.

sorvane_abort <- function(message, call) {
  stop(errorCondition(message, class = "sorvane_error_argument", call = call))
}

# The user's call of an S3 method: that of the generic when the method was reached through
# dispatch (which names the method in the method's own call), else the method's.
user_call <- function() {
  if (exists(".Generic", envir = parent.frame(), inherits = FALSE)) sys.call(-2) else sys.call(-1)
}

# An argument the user left out: the package's error, from the user's call, rather than R's from
# inside a helper. Each check tests missing() first, which sees through one level of passing on.
abort_missing <- function(arg, call) {
  sorvane_abort(sprintf("`%s` is missing, with no default.", arg), call)
}

# How an object is named in error messages: "NULL", "a list", "a character vector of length 2".
describe_object <- function(x) {
  if (is.null(x)) return("NULL")
  if (is.factor(x)) return("a factor")
  if (is.data.frame(x)) return("a data frame")
  if (is.function(x)) return("a function")
  if (is.environment(x)) return("an environment")
  if (isS4(x)) return(sprintf("an S4 object of class <%s>", class(x)[[1]]))
  if (is.list(x)) return("a list")
  if (is.atomic(x)) {
    type <- switch(typeof(x), double = "numeric", typeof(x))
    return(sprintf("a %s vector of length %.0f", type, length(x)))
  }
  sprintf("an object of type %s", typeof(x))
}

# Like describe_object(), but a single plain value is shown as itself: 2.5, NA, TRUE, "a".
describe_value <- function(x) {
  if (!is.atomic(x) || is.object(x) || length(x) != 1) return(describe_object(x))
  if (is.nan(x)) return("NaN")
  if (is.na(x)) return("NA")
  switch(typeof(x),
    double = , integer = format(x, digits = 15),
    logical = as.character(x),
    character = sprintf("the string \"%s\"", encodeString(x)),
    describe_object(x)
  )
}

# A sample: a numeric, integer or logical vector, as a plain double vector, optionally without
# NA and NaN.
check_sample <- function(x, na.rm, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  # primitives only on the way through: these checks run on every call, however small
  if (!(is.double(x) || is.integer(x) || is.logical(x)) || (is.object(x) && is.factor(x))) {
    sorvane_abort(sprintf("`%s` must be a numeric vector, not %s.", arg, describe_object(x)), call)
  }
  if (length(x) > .Machine$integer.max) {
    sorvane_abort(sprintf("`%s` has %.0f elements; at most %d are supported.", arg, length(x),
                          .Machine$integer.max), call)
  }
  # as.double() drops attributes and leaves a plain double vector as it is, without a copy
  x <- as.double(x)
  if (na.rm) x <- x[!is.na(x)]
  x
}

is_single_finite <- function(x) {
  (is.double(x) || is.integer(x)) && !is.object(x) && length(x) == 1 && is.finite(x)
}

# A sample size of the third moment: a single positive finite number, whole or not.
check_number <- function(x, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  if (!is_single_finite(x) || x <= 0) {
    sorvane_abort(sprintf("`%s` must be a single positive finite number, not %s.", arg, describe_value(x)),
                  call)
  }
  as.double(x)
}

# A sample size of the variance: a positive whole number within R's integer range, which the
# variance takes as an integer and would otherwise truncate.
check_whole_number <- function(x, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  if (!is_single_finite(x) || x != trunc(x) || x < 1) {
    sorvane_abort(sprintf("`%s` must be a single positive whole number, not %s.", arg,
                          describe_value(x)), call)
  }
  if (abs(x) > .Machine$integer.max) {
    sorvane_abort(sprintf("`%s` must lie within R's integer range (at most %d in size), not %s.",
                          arg, .Machine$integer.max, describe_value(x)), call)
  }
  as.integer(x)
}

# The third moment's sample sizes, together: its coefficients and scale, formed as the
# computations form them, must be normal double-precision numbers. Beyond that (p = q = 1e44,
# or 1e-47) the scale overflows or vanishes and the result would be a silent 0 or NaN.
check_moment3_sizes <- function(p, q, call = sys.call(-1)) {
  sum <- p + q
  prod <- p * q
  fifths <- p^5 + q^5
  parts <- c(fifths, prod * sum^2, sum^3 * prod^2, prod * sum^2 / fifths,
             6 * fifths / (sum^3 * prod^2))
  if (!all(is.finite(parts) & parts >= .Machine$double.xmin)) {
    sorvane_abort(sprintf(paste(
      "`p` = %s and `q` = %s are out of range for the third moment: its coefficients",
      "overflow or underflow in double precision."), describe_value(p), describe_value(q)), call)
  }
}

check_flag <- function(x, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  if (!is.logical(x) || length(x) != 1 || is.na(x)) {
    sorvane_abort(sprintf("`%s` must be TRUE or FALSE, not %s.", arg, describe_value(x)), call)
  }
  x
}

# One of a function's documented choices, given as the default vector (meaning its first
# element) or as a single string that matches one of them exactly.
check_choice <- function(x, choices, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (identical(x, choices)) return(choices[[1]])
  if (!is.character(x) || length(x) != 1 || is.na(x) || !x %in% choices) {
    sorvane_abort(sprintf("`%s` must be one of %s, not %s.", arg,
                          paste0("\"", choices, "\"", collapse = ", "), describe_value(x)), call)
  }
  x
}

# A sample is a vector: a matrix or array with more than one dimension of length above 1 would
# be flattened, mixing its rows and columns. One row, one column or one dimension is a vector.
check_not_matrix <- function(x, arg, call) {
  if (!is.array(x) || is.data.frame(x)) return(invisible())
  d <- dim(x)
  if (sum(d > 1) > 1) {
    shape <- if (length(d) == 2) "matrix" else "array"
    sorvane_abort(sprintf(paste(
      "`%s` must be a vector, not a %s %s; for one test per row of two matrices use",
      "`teststat_test_rows()`, and to pool all its values into one sample use `as.vector(%s)`."),
      arg, paste(d, collapse = " x "), shape, arg), call)
  }
}

# A sample of a two-sample test: at least one value, none missing once `na.rm` has dropped them,
# none infinite (the statistic integrates over the range of the pooled sample). Durations are
# taken in seconds, dates as their days and date-times (a POSIXlt as its POSIXct) as their
# seconds since 1970; other classed numbers as the numbers they hold. That samples are of one
# kind is checked by check_sample_kinds().
check_test_sample <- function(x, na.rm, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  force(arg) # before x is reassigned
  if (is.object(x)) {
    # durations in one unit, whatever units each sample was given in; as.double() alone would
    # drop the units and compare 60 seconds with 1 minute as 60 and 1
    if (inherits(x, "difftime")) {
      x <- as.double(x, units = "secs")
    } else if (inherits(x, "POSIXlt")) {
      x <- as.POSIXct(x)
    }
  }
  check_not_matrix(x, arg, call)
  x <- check_sample(x, na.rm, arg, call)
  if (length(x) == 0) {
    sorvane_abort(sprintf("`%s` must hold at least one value%s.", arg,
                          if (na.rm) " that is not missing" else ""), call)
  }
  if (anyNA(x)) {
    sorvane_abort(sprintf("`%s` must not contain missing values; use `na.rm = TRUE` to drop them.",
                          arg), call)
  }
  # no value is missing here, so the extremes are infinite exactly when some value is (min()
  # and max() without range(), whose dispatch costs more than both)
  if (!is.finite(min(x)) || !is.finite(max(x))) {
    sorvane_abort(sprintf("`%s` must hold finite values only.", arg), call)
  }
  x
}

# The kind of a sample, as the tests compare them: "Date", "POSIXct" (a POSIXlt counts as its
# POSIXct), "difftime", or "number" for everything else. Only samples of one kind are compared:
# days with seconds or durations with plain numbers would give an answer without a meaning.
sample_kind <- function(x) {
  if (!is.object(x)) return("number")
  if (inherits(x, "Date")) return("Date")
  if (inherits(x, c("POSIXct", "POSIXlt"))) return("POSIXct")
  if (inherits(x, "difftime")) return("difftime")
  "number"
}

# The package's error unless the samples `args`, of the kinds `kinds` (sample_kind()), are all of
# the first one's kind.
check_sample_kinds <- function(kinds, args, call) {
  other <- which(kinds != kinds[[1L]])
  if (!length(other)) return(invisible())
  a <- args[[1L]]
  b <- args[[other[[1L]]]]
  described <- c(Date = "a Date", POSIXct = "a date-time (POSIXct)", difftime = "a difftime",
                 number = "a numeric vector")
  convert <- c(Date = "as.Date()", POSIXct = "as.POSIXct()", difftime = "as.difftime()",
               number = "as.numeric()")
  ka <- kinds[[1L]]
  kb <- kinds[[other[[1L]]]]
  sorvane_abort(sprintf(paste(
    "`%s` is %s but `%s` is %s, and dates, date-times and durations are compared only with",
    "their own kind. Convert one of them: `%s` with `%s` or `%s` with `%s`."),
    a, described[[ka]], b, described[[kb]], b, convert[[ka]], a, convert[[kb]]), call)
}

# The samples of one test, of `sizes` values, together: the compiled passes count the pooled
# values in 32 bits. Checked from the lengths, before the samples are pooled.
check_pooled_size <- function(sizes, what, call) {
  total <- sum(as.double(sizes))
  if (total > .Machine$integer.max) {
    sorvane_abort(sprintf("%s hold %s values together; at most %s are supported.", what,
                          format(total, big.mark = ",", scientific = FALSE),
                          format(.Machine$integer.max, big.mark = ",")), call)
  }
}

# The two samples of a two-sample function, each checked by check_test_sample() and both of one
# kind. `exprs`, the user's expressions of x and y, add the hints of check_test_habits() for a
# `y` that is no sample; it is evaluated only then.
check_test_pair <- function(x, y, na.rm, call, exprs) {
  if (missing(x)) abort_missing("x", call)
  if (missing(y)) abort_missing("y", call)
  # taken before the checks convert the samples to plain numbers; primitives only for plain ones
  kinds <- if (is.object(x) || is.object(y)) c(sample_kind(x), sample_kind(y))
  x_length <- length(x)
  x <- check_test_sample(x, na.rm, "x", call)
  if (!missing(exprs) &&
      (!(is.double(y) || is.integer(y) || is.logical(y)) || (is.object(y) && is.factor(y)))) {
    check_test_habits(x_length, y, exprs, call)
  }
  y <- check_test_sample(y, na.rm, "y", call)
  if (!is.null(kinds) && kinds[[1L]] != kinds[[2L]]) check_sample_kinds(kinds, c("x", "y"), call)
  check_pooled_size(c(length(x), length(y)), "`x` and `y`", call)
  list(x, y)
}

# A `y` that is no sample but what another test takes there: the groups of the `x_length`
# values of `x`, as in `kruskal.test(x, g)` (a distribution, as in `ks.test(x, "pnorm")`, is
# the one-sample test's, which the generic hands on before). The package's error says what to do
# instead.
check_test_habits <- function(x_length, y, exprs, call) {
  x_name <- deparse1(exprs[[1L]])
  y_name <- deparse1(exprs[[2L]])
  if ((is.factor(y) || is.character(y)) && length(y) == x_length && x_length > 1L) {
    # `data$value` and `data$group` of one data frame: the formula with `data`
    formula <- sprintf("%s ~ %s", x_name, y_name)
    columns <- lapply(exprs, function(e) {
      if (is.call(e) && identical(e[[1L]], quote(`$`)) && length(e) == 3L) as.list(e)[-1L]
    })
    if (!is.null(columns[[1L]]) && !is.null(columns[[2L]]) &&
        identical(columns[[1L]][[1L]], columns[[2L]][[1L]])) {
      formula <- sprintf("%s ~ %s, data = %s", deparse1(columns[[1L]][[2L]]),
                         deparse1(columns[[2L]][[2L]]), deparse1(columns[[1L]][[1L]]))
    }
    sorvane_abort(sprintf(paste(
      "`y` must be a numeric vector, not %s. To compare the groups of `x` that `y` gives, use",
      "a formula, `teststat_test(%s)`, or a list of the groups' samples,",
      "`teststat_test(split(%s, %s))`."), describe_object(y), formula, x_name, y_name), call)
  }
}

# A count such as a number of replicates: a single positive whole number.
check_count <- function(x, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  if (!is_single_finite(x) || x != trunc(x) || x < 1) {
    sorvane_abort(sprintf("`%s` must be a single positive whole number, not %s.", arg,
                          describe_value(x)), call)
  }
  x
}

# The number of random splits: a count that the compiled index sampling can hold.
check_replicates <- function(x, arg = deparse(substitute(x)), call = sys.call(-1)) {
  force(arg) # before x is reassigned
  x <- check_count(x, arg, call)
  if (x > .Machine$integer.max) {
    sorvane_abort(sprintf("`%s` must be at most %d, not %s.", arg, .Machine$integer.max,
                          format(x, big.mark = ",", scientific = FALSE)), call)
  }
  x
}

# Arguments that an S3 method takes through `...` but has no use for: named in the error rather
# than ignored. Those of other tests that users bring to this one get a hint, from `hints`, by
# the argument's name or, where the hint depends on its value, by "name = value" (`exact =
# FALSE`). `alternative = "two.sided"`, the test's only alternative, is accepted, so that
# wrappers that always pass it work.
check_dots_empty <- function(..., call = sys.call(-1), hints = other_test_arguments) {
  if (...length() == 0) return(invisible())
  dots <- as.list(substitute(list(...)))[-1]
  labels <- names(dots)
  if (is.null(labels)) labels <- rep("", length(dots))
  keys <- labels
  for (i in which(labels %in% c("alternative", "exact"))) {
    value <- tryCatch(...elt(i), error = function(cnd) NULL)
    if (labels[[i]] == "alternative" && identical(value, "two.sided")) keys[[i]] <- NA
    if (labels[[i]] == "exact" && identical(value, FALSE)) keys[[i]] <- "exact = FALSE"
  }
  unknown <- !is.na(keys)
  if (!any(unknown)) return(invisible())
  labels <- labels[unknown]
  keys <- keys[unknown]
  unnamed <- labels == ""
  labels[unnamed] <- vapply(dots[unknown][unnamed], deparse1, character(1))
  hints <- unname(hints[keys[keys %in% names(hints)]])
  sorvane_abort(paste(c(
    sprintf("Unknown argument%s: %s.", if (length(labels) > 1) "s" else "",
            paste0("`", labels, "`", collapse = ", ")), hints), collapse = " "), call)
}

# What to do instead of the arguments of other tests.
other_test_arguments <- c(
  alternative = paste(
    "The test is two-sided, and `alternative = \"two.sided\"` is its only alternative: T is a",
    "squared distance between the distribution functions, large whichever of them lies above",
    "the other."),
  exact = "For the exact distribution over all splits use `method = \"exact\"`.",
  "exact = FALSE" = paste(
    "`method = \"auto\"` (the default) counts all splits only where that is quick; for",
    "approximate p-values use `method = \"gamma\"` (a law fitted to the exact moments) or",
    "`method = \"permutation\"` (random splits)."),
  paired = paste(
    "The test compares independent samples and has no paired form; for paired observations",
    "test their differences, `x - y`, with a one-sample test such as `stats::wilcox.test()`."),
  conf.int = "`conf.int = TRUE` gives a bootstrap interval of the effect size in `teststat_test()`."
)

# A test's method, one of `choices`. `B` belongs to random splits: given with "auto" it chooses
# them, given with a method that draws none it is the package's error, unless the call draws
# bootstrap resamples (`resamples`), whose number it then is.
check_test_method <- function(method, choices, B_given, call = sys.call(-1), resamples = FALSE) {
  method <- check_choice(method, choices, "method", call)
  if (!B_given) return(method)
  if (method %in% c("gamma", "exact")) {
    if (resamples) return(method)
    sorvane_abort(sprintf(paste(
      "`B` sets the number of random splits and cannot be given with `method = \"%s\"`;",
      "drop `B`, or use `method = \"permutation\"`."), method), call)
  }
  "permutation"
}
