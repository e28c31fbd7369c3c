# The `kruskal.test(x, g)` habit with numeric group codes: `teststat_test(v, g)` with `g` the
# groups of `v` as 1, 2, ... runs, and tests the values against the codes. The warning is the
# test's one condition on success.

# Whether `y` looks like group codes of `x`: as long as `x`, only the whole numbers 1..k for some
# k from 2 to 10, each at least twice, where `x` does not hold only such numbers. Samples of
# counts or scores of other shapes (a 0, a gap among the codes, a value above 10, or `x` of the
# same kind) do not. Primitives first: the check runs on every call with samples of equal size.
looks_like_group_codes <- function(x, y) {
  n <- length(y)
  if (n != length(x) || n < 4L) return(FALSE)
  k <- max(y)
  if (min(y) != 1 || k < 2 || k > 10 || any(y != trunc(y))) return(FALSE)
  if (min(tabulate(y, k)) < 2L) return(FALSE)
  !(min(x) >= 1 && max(x) <= k && all(x == trunc(x)))
}

# The warning of `y` that looks like group codes of `x`, naming the formula and split() forms
# with the user's expressions `exprs` of x and y.
warn_group_codes <- function(y, exprs, call) {
  x_name <- deparse1(exprs[[1L]])
  y_name <- deparse1(exprs[[2L]])
  warning(warningCondition(sprintf(paste(
    "`y` looks like group codes of `x` (only the whole numbers 1 to %d, as many as `x` has",
    "values), but the test compares `x` with `y` as a second sample of values. To compare",
    "the groups of `x` that `y` gives, use a formula, `teststat_test(%s ~ %s)`, or a list of",
    "the groups' samples, `teststat_test(split(%s, %s))`."), max(y), x_name, y_name, x_name,
    y_name), class = "sorvane_warning_group_codes", call = call))
}
