#' Pairwise comparisons between groups
#'
#' Tests every pair of groups with [teststat_test()], on its default method, and adjusts the
#' p-values for multiple testing, as [stats::pairwise.wilcox.test()] does: the step after a
#' k-sample test that rejects, to see which groups differ.
#'
#' @param x A numeric vector of values.
#' @param g The group of each value of `x`: a factor, or a vector that [factor()] turns into
#'   one. Levels without values are dropped, and so are values whose group is missing.
#' @param p.adjust.method How the p-values are adjusted, one of [stats::p.adjust.methods]
#'   (given in full); `"holm"` by default.
#' @param ... Arguments of [teststat_test()] for every pair: `method`, `B` and `na.rm`.
#' @return An object of class `"pairwise.htest"`, as [stats::pairwise.wilcox.test()] returns
#'   and prints it: `method`, `data.name`, `p.value` (the lower triangle of adjusted p-values,
#'   the groups' levels naming its rows and columns) and `p.adjust.method`.
#' @details Pairs whose p-value comes from random splits (see "Which method `"auto"` takes" in
#'   [teststat_test()]) draw them from R's random number generator, in the order of the pairs,
#'   so that [set.seed()] makes the table reproducible.
#' @seealso [teststat_test()] for the test of all groups at once; [stats::p.adjust()].
#' @examples
#' teststat_test(weight ~ feed, data = chickwts, method = "gamma")
#' set.seed(1)
#' pairwise_teststat_test(chickwts$weight, chickwts$feed)
#' @export
pairwise_teststat_test <- function(x, g, p.adjust.method = "holm", ...) {
  call <- sys.call()
  data_name <- paste(sample_name(substitute(x)), "and", sample_name(substitute(g)))
  if (missing(x)) abort_missing("x", call)
  if (missing(g)) abort_missing("g", call)
  check_not_matrix(x, "x", call)
  x <- check_sample(x, FALSE, "x", call)
  # the values' problems named as `x` here, not as the `x` or `y` of a pair
  if (anyNA(x) && !identical(list(...)$na.rm, TRUE)) {
    sorvane_abort("`x` must not contain missing values; use `na.rm = TRUE` to drop them.", call)
  }
  if (any(is.infinite(x))) sorvane_abort("`x` must hold finite values only.", call)
  if (!is.atomic(g) || length(g) != length(x)) {
    sorvane_abort(sprintf(
      "`g` must be a vector of the groups of the %.0f values of `x`, not %s.", length(x),
      describe_object(g)), call)
  }
  p.adjust.method <- check_choice(p.adjust.method, stats::p.adjust.methods, "p.adjust.method",
                                  call)
  g <- droplevels(factor(g))
  kept <- !is.na(g)
  x <- x[kept]
  g <- g[kept]
  if (nlevels(g) < 2L) {
    sorvane_abort(sprintf("`g` must have at least two groups with values, not %d.", nlevels(g)),
                  call)
  }
  samples <- split(x, g)
  # pairwise.table() asks for the pairs i > j: the earlier level j is `x`
  compare <- function(i, j) {
    tryCatch(teststat_test.default(samples[[j]], samples[[i]], ...)$p.value,
             sorvane_error_argument = function(cnd) {
      cnd$call <- call
      stop(cnd)
    })
  }
  structure(list(
    method = "integrated squared ECDF difference tests",
    data.name = data_name,
    p.value = stats::pairwise.table(compare, levels(g), p.adjust.method),
    p.adjust.method = p.adjust.method
  ), class = "pairwise.htest")
}
