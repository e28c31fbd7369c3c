#' @rdname teststat_test
#' @param formula A formula `value ~ group`, `group` of at least two levels with values after
#'   `subset` and `na.action` (empty levels are dropped; an `addNA()` level is a group). Two
#'   levels: the first level's values are `x`, the second's `y`; more: the k-sample test.
#' @param data A data frame (or list or environment) holding the variables of `formula`.
#' @param subset An optional vector selecting the observations to use, as in [stats::lm()].
#' @param na.action A function for observations with missing values; by default
#'   `getOption("na.action")`, which drops them.
#' @param ... For one sample, the distribution's parameters and `fit` (see "One sample"); for
#'   the formula, the arguments of the other methods. Unknown arguments are errors.
#' @examples
#' # a value and a group of two levels, and of six
#' teststat_test(len ~ supp, data = ToothGrowth, subset = dose == 0.5)
#' r <- teststat_test(weight ~ feed, data = chickwts)
#' plot(r, legend = "bottomright")
#' @export
teststat_test.formula <- function(formula, data, subset, na.action, ...) {
  call <- user_call()
  if (missing(formula) || !inherits(formula, "formula") || length(formula) != 3L) {
    sorvane_abort("`formula` must be a two-sided formula `value ~ group`.", call)
  }
  labels <- attr(stats::terms(formula), "term.labels")
  if (length(labels) != 1L) {
    sorvane_abort(sprintf(paste(
      "`formula` must have exactly one grouping variable on its right side, not %d",
      "(`value ~ group`)."), length(labels)), call)
  }
  # the model frame, as stats:::t.test.formula builds it: subset and na.action applied there
  m <- match.call(expand.dots = FALSE)
  if (is.matrix(eval(m$data, parent.frame()))) m$data <- as.data.frame(data)
  m[[1L]] <- quote(stats::model.frame)
  m$... <- NULL
  frame <- eval(m, parent.frame())
  data_name <- paste(names(frame), collapse = " by ")
  response <- attr(attr(frame, "terms"), "response")
  value <- frame[[response]]
  value_name <- names(frame)[[response]]
  if (!(is.double(value) || is.integer(value) || is.logical(value)) || is.factor(value) ||
      !is.null(dim(value))) {
    sorvane_abort(sprintf("The response `%s` of `formula` must be a numeric vector, not %s.",
                          value_name, describe_object(value)), call)
  }
  if (any(is.infinite(value))) {
    sorvane_abort(sprintf("The response `%s` of `formula` must hold finite values only.",
                          value_name), call)
  }
  # unused levels dropped, as factor() does; an explicit NA level (addNA()) is a group like any
  # other, which factor() would drop
  group <- frame[[-response]]
  group <- if (is.factor(group)) droplevels(group) else factor(group)
  group_name <- names(frame)[-response]
  # missing groups that `na.action` kept (na.pass): missing values, as those of the response
  missing_group <- is.na(group)
  if (any(missing_group)) {
    if (!identical(list(...)$na.rm, TRUE)) {
      sorvane_abort(sprintf(paste(
        "The group `%s` must not contain missing values; use `na.rm = TRUE` to drop them,",
        "`addNA()` to test them as a group of their own, or the default `na.action`."),
        group_name), call)
    }
    value <- value[!missing_group]
    group <- droplevels(group[!missing_group])
  }
  if (nlevels(group) < 2L) {
    sorvane_abort(sprintf(paste(
      "The group `%s` must have at least two levels in the data after `subset` and",
      "`na.action`, not %d%s."), group_name, nlevels(group),
      if (nlevels(group)) sprintf(" (\"%s\")", levels(group)) else ""), call)
  }
  # the response's missing values named as the user wrote it, not as the sample of a level
  if (anyNA(value) && !identical(list(...)$na.rm, TRUE)) {
    sorvane_abort(sprintf(paste(
      "The response `%s` of `formula` must not contain missing values; use `na.rm = TRUE` to",
      "drop them, or the default `na.action`."), value_name), call)
  }
  samples <- split(value, group)
  # the NA level's sample, named as R prints it
  names(samples)[is.na(names(samples))] <- "NA"
  # errors of the list method name the user's call
  result <- tryCatch(teststat_test.list(samples, ...),
                     sorvane_error_argument = function(cnd) {
    cnd$call <- call
    stop(cnd)
  })
  result$data.name <- data_name
  result
}
