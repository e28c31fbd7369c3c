#' @rdname teststat_test
#' @param formula A formula `value ~ group`: `value` a numeric variable and `group` a variable
#'   (a factor, character or other) with at least two levels present in the data after `subset`
#'   and `na.action`; levels without data are dropped, as [stats::kruskal.test()] drops them.
#'   With two levels the first level's values are `x`, the second's `y`; with more, the test is
#'   the k-sample test of the list method.
#' @param data A data frame (or list or environment) holding the variables of `formula`; by
#'   default those of the environment of `formula`.
#' @param subset An optional vector selecting the observations to use, as in [stats::lm()].
#' @param na.action A function for observations with missing values; by default
#'   `getOption("na.action")`, which drops them. An explicit `NA` level of the group
#'   ([addNA()]) is kept as a group of its own. Missing values that `na.action` keeps (with
#'   [na.pass()]), in the response or the group, are an error unless `na.rm = TRUE` drops them.
#' @param ... For the formula method, arguments of the default method: `method`, `B` and
#'   `na.rm`. The default method takes no others: an unknown argument is an error, which for
#'   those of other tests says what to do instead (the test is two-sided, so there is no
#'   `alternative`; `exact = TRUE` is `method = "exact"`).
#' @section Formula and random splits:
#' `teststat_test(value ~ group, data)` tests the values of the group's first level (`x`)
#' against those of its second (`y`), after `subset` and `na.action`, and names the data as
#' "value by group"; a group with three or more levels gives the k-sample test of its levels'
#' values.
#'
#' `B` given while `method` is `"auto"` (by default or by name) selects random splits, as
#' `method = "permutation"` does; `B` given with `"gamma"` or `"exact"` is an error.
#' @examples
#' # a value and a group of two levels in a data frame
#' r <- teststat_test(len ~ supp, data = ToothGrowth, subset = dose == 0.5)
#' r
#' half <- ToothGrowth[ToothGrowth$dose == 0.5, ]
#' stopifnot(identical(r$p.value, teststat_test(half$len[half$supp == "OJ"],
#'                                              half$len[half$supp == "VC"])$p.value))
#' # a group of six levels: the k-sample test
#' teststat_test(weight ~ feed, data = chickwts)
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
