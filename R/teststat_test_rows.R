#' Tests of equal distributions on the rows of matrices
#'
#' Runs the test of [teststat_test()] on each row of `x` against the same row of `y`, as in
#' data with one variable per row and the observations of two groups in the columns of two
#' matrices (gene expression, for instance); or, with `y` the groups of the columns of `x`, the
#' test of the groups' columns in each row: two groups give the two-sample rows, more the
#' k-sample test of each row.
#'
#' @param x,y Numeric (double, integer or logical) matrices with the same number of rows, or data
#'   frames of such columns: one variable per row, its observations in the columns. The two may
#'   have different numbers of columns. A vector counts as a matrix of one row. Or `y` the group
#'   of each column of `x`: a factor or character vector, or numbers where `x` has more than one
#'   row; empty levels are dropped, and the columns of the first level are the `x` of two
#'   groups.
#' @param method How the null distribution of \eqn{T} is obtained in each row:
#'   * `"gamma"`: the three-moment gamma approximation of [teststat_test()];
#'   * `"permutation"`: `B` random splits of the row's pooled values;
#'   * `"auto"` (the default): the method that [teststat_test()] takes for the row, by the same
#'     compiled choice: the gamma approximation refined by the fourth moment over splits
#'     (`"chisq-gamma"`) where a chi-squared term fits it, the exact tail count (`"tail"`) where
#'     the p-value is small and the count finishes quickly, random splits drawn one at a time
#'     until 1000 reach \eqn{T} where moments cannot describe \eqn{T} over splits (an outlier,
#'     few distinct values), and importance sampling over exchanges (`"importance"`) where
#'     the p-value is small and the count does not finish. Unlike [teststat_test()], `"auto"`
#'     enumerates all splits (`"exact"`) only where they are at most 1000 (1 + 10 values: 11,
#'     3 + 14: 680), so that many small rows stay fast, and where a small row would draw random
#'     splits it sums the share of splits reaching \eqn{T} over the splits' lattice paths
#'     instead (`"paths"`; see Details).
#'
#'   The name must be given in full.
#' @param B The number of random splits per row for `method = "permutation"`: a positive whole
#'   number. Given with `method = "auto"`, every row gets random splits; it cannot be given with
#'   `method = "gamma"`.
#' @param na.rm If `TRUE`, missing values (`NA` and `NaN`) are dropped in each row, and `obs.x`
#'   and `obs.y` count the values left; by default a missing value is an error, as in
#'   [teststat_test()].
#' @param seed,first_row The random splits of each row are drawn from a stream of its own,
#'   derived from `seed` and the row's index among all rows, `first_row` for the first row of
#'   `x`, `first_row + 1` for the next and so on. A row's p-value thus depends on these two and
#'   its own values alone, not on the other rows of the call: rows split across calls (on
#'   several cores or machines, with \pkg{parallel}, \pkg{future} or \pkg{BiocParallel}), each
#'   given the same `seed` and the index of its first row, give exactly the results of one call
#'   over all rows. `seed` is a whole number from 0 to \eqn{2^{53} - 1}{2^53 - 1}; by default one
#'   draw from R's random number generator (so that [set.seed()] fixes it), made only when some
#'   row draws random splits. `first_row` is a positive whole number, 1 by default.
#' @param ... Nothing: arguments of other tests (such as `alternative`) are errors, with a hint.
#' @return A data frame with one row per row of `x`, in their order, and the columns
#'   \item{name}{only where the row names of `x` repeat or some are missing (`NA`), which a data
#'     frame cannot hold as its row names: the row names of `x` as given (the rows are then
#'     numbered). Unique row names, none missing, are the row names of the result.}
#'   \item{obs.x, obs.y}{the number of values of the row in `x` and `y` that were tested (with
#'     `na.rm = TRUE`, those that are not missing); with three or more groups of columns,
#'     `obs.<level>` for each group instead.}
#'   \item{statistic}{\eqn{T}.}
#'   \item{p.value}{the p-value, never below the smallest positive normal double.}
#'   \item{log.p.value}{its natural log, also where the p-value is below the smallest double.}
#'   \item{method}{`"exact"`, `"gamma"`, `"chisq-gamma"`, `"tail"`, `"importance"`, `"paths"`
#'     or `"permutation"`: how the row's p-value was obtained.}
#' @details
#' Each row's statistic, p-value and method are those of `teststat_test(x[i, ], y[i, ], method
#' = method, na.rm = na.rm)` to the bit for the exact count of at most 1000 splits, the gamma
#' methods and the exact tail count, and for `"auto"` wherever the single test neither draws
#' random splits, nor sums the share over paths, nor enumerates more than 1000 splits; where both
#' sum the share, it is the same. The k-sample rows follow the same
#' rules over assignments (the rows' share over paths is two-sample only), in one compiled
#' pass. Where the single test would draw random splits or take the tail methods below its
#' refined law's switch, a row with at most 4096 states \eqn{(p + 1)(q + 1)} (15 + 60
#' values, for example), at least 65536 splits, not few distinct values and no gap whose term
#' carries more than 0.3 of the variance over splits sums the share of splits reaching \eqn{T}
#' over their lattice paths (`"paths"`): a split is a path through the states (k, a), a values
#' of x among the k smallest pooled values, and \eqn{T} a sum of terms that depend on the state
#' alone, so its law over splits follows state by state, held on a grid of 32 points to its
#' mean. Against exact counts and long runs (the vignette "validation") it was within 2.7 %
#' above 1e-2 (medians 0.3 to 1.7 %), where draws stopped at the 100th split reaching \eqn{T}
#' had been off by up to 25 %. The row's grid holds at most 2^18 points times states, so that
#' many rows stay fast (a single test's grid reaches \eqn{T} within 2^26); where \eqn{T} lies
#' beyond it, the tail methods follow, at most at the share at the grid's end. Other rows
#' draw random splits by the single test's generator, each row from its own stream (see
#' `seed`), to the 1000th reaching \eqn{T}, as the single test does, so their p-values differ
#' from the single test's within Monte Carlo error. All
#' rows go through one compiled pass that holds one row at a time beyond the results (20000
#' rows of 50 + 50 values with `method = "gamma"`: 0.24 s, and no measurable rise of the peak
#' memory over the 16 MB of data), and the rows that draw random splits through a second one.
#' So `method = "gamma"` is the fast choice for many rows; `"auto"` costs per row about what
#' the single test costs: 1000 rows of 12 + 10 normal values, 939 of which sum the share over
#' paths, take 0.02 s, and 2000 rows of 15 + 60 exponential values, half of which do, 0.3 s.
#'
#' @section Missing values: A missing value (`NA` or `NaN`) is an error, which names its row,
#'   unless `na.rm = TRUE`; then missing values are dropped in each row, and `obs.x` and `obs.y`
#'   count what is left. A row with no value left in `x` or in `y` gets `NA` as its statistic,
#'   p-value and method, and one message (of class `sorvane_message_rows_skipped`) says how many
#'   rows did. Infinite values are refused. Every argument is checked before any row is tested.
#'   See "Missing values" in [Sorvane] for the policy of all the tests.
#' @seealso [teststat_test()] for one test with all its methods.
#' @concept two-sample test
#' @concept equal distributions
#' @concept permutation test
#' @examples
#' # one matrix, its columns in three groups: the k-sample test of each row
#' set.seed(2)
#' m <- matrix(rnorm(4 * 15, mean = rep(c(0, 0.5, 1), each = 4 * 5)), 4)
#' teststat_test_rows(m, rep(c("a", "b", "c"), each = 5), method = "gamma")
#' set.seed(1)
#' x <- matrix(rnorm(5 * 20), 5, dimnames = list(paste0("gene", 1:5), NULL))
#' y <- matrix(rnorm(5 * 15, mean = c(0, 0, 0, 1, 2)), 5)
#' rows <- teststat_test_rows(x, y, method = "gamma")
#' rows
#' # each row is the test of that row
#' one <- teststat_test(x[4, ], y[4, ], method = "gamma")
#' stopifnot(identical(rows$p.value[[4]], one$p.value))
#' # random splits: rows split across calls, with one seed, give the results of one call
#' all <- teststat_test_rows(x, y, method = "permutation", B = 999, seed = 1)
#' first <- teststat_test_rows(x[1:2, ], y[1:2, ], method = "permutation", B = 999, seed = 1)
#' rest <- teststat_test_rows(x[3:5, ], y[3:5, ], method = "permutation", B = 999, seed = 1,
#'                            first_row = 3)
#' stopifnot(identical(c(first$p.value, rest$p.value), all$p.value))
#' # missing values dropped in each row, and counted
#' x[1, 1:3] <- NA
#' teststat_test_rows(x, y, method = "gamma", na.rm = TRUE)$obs.x
#' # repeated row names, such as gene symbols, are kept in a column of their own
#' rownames(x)[2] <- "gene1"
#' teststat_test_rows(x, y, method = "gamma", na.rm = TRUE)$name
#' @export
teststat_test_rows <- function(x, y, method = c("auto", "gamma", "permutation"), B = 9999,
                               na.rm = FALSE, seed = floor(stats::runif(1) * 2^32),
                               first_row = 1, ...) {
  call <- sys.call()
  # every check before the work
  check_dots_empty(..., call = call, hints = rows_test_arguments)
  check_threads(call)
  method <- check_test_method(method, c("auto", "gamma", "permutation"), !missing(B))
  B <- check_replicates(B)
  na.rm <- check_flag(na.rm)
  x <- check_row_matrix(x, na.rm)
  if (missing(y)) abort_missing("y", call)
  groups <- if (is_column_groups(y, x)) check_column_groups(y, ncol(x), call)
  if (is.null(groups)) {
    y <- check_row_matrix(y, na.rm)
    if (nrow(x) != nrow(y)) {
      sorvane_abort(sprintf(
        "`x` and `y` must have the same number of rows; `x` has %d, `y` has %d.", nrow(x),
        nrow(y)), call)
    }
  } else if (nlevels(groups) == 2L) {
    y <- x[, groups == levels(groups)[[2L]], drop = FALSE]
    x <- x[, groups == levels(groups)[[1L]], drop = FALSE]
  }
  # the default seed is drawn, in compiled code, only if some row draws random splits
  seed <- if (missing(seed)) NA_real_ else check_seed(seed, call)
  first_row <- check_first_row(first_row, nrow(x), call)
  if (!is.null(groups) && nlevels(groups) > 2L) {
    return(k_sample_rows_test(x, groups, na.rm, method, B, seed, first_row, call))
  }

  out <- rows_test(x, y, na.rm, method, B, seed, first_row)
  tested <- out$obs_x > 0 & out$obs_y > 0
  statistic <- out$statistic
  beyond <- which(tested & !is.finite(statistic))
  if (length(beyond)) {
    sorvane_abort(sprintf(paste(
      "The statistic T of row %d is beyond the range of double precision;",
      "rescale the data (T scales with them)."), beyond[[1]]), call)
  }
  report_skipped_rows(sum(!tested), "in `x` or in `y`", call)
  rows_result(data.frame(obs.x = out$obs_x, obs.y = out$obs_y, statistic = statistic,
                         p.value = out$p_value, log.p.value = out$log_p_value,
                         method = taken_methods[out$method], stringsAsFactors = FALSE),
              rownames(x))
}

# The message of rows left untested, with no value left `where` after dropping missing values.
report_skipped_rows <- function(skipped, where, call) {
  if (!skipped) return(invisible())
  message(structure(class = c("sorvane_message_rows_skipped", "message", "condition"), list(
    message = sprintf(paste0(
      "%d row%s with no value left %s after dropping missing values: ",
      "NA statistic and p-value.\n"), skipped, if (skipped > 1) "s" else "", where),
    call = call)))
}

# What to do instead of the arguments of other tests, in the test of rows.
rows_test_arguments <- c(
  other_test_arguments[c("alternative", "exact = FALSE", "paired")],
  exact = paste(
    "The test of rows has no exact method: use `method = \"permutation\"` for random splits, or",
    "`teststat_test(x[i, ], y[i, ], method = \"exact\")` for the exact test of one row."),
  conf.int = paste(
    "The test of rows gives no interval; `teststat_test(x[i, ], y[i, ], conf.int = TRUE)` gives",
    "the bootstrap interval of one row's effect size.")
)

# Every row's test in one compiled pass (RowsTest() of src/rows.cpp): the counts of values
# tested, the statistic, the p-value and its log and the code of the method taken, per row.
rows_test <- function(x, y, na.rm, method, B, seed, first_row) {
  .Call(`_Sorvane_RowsTest`, x, y, na.rm, match(method, test_methods), as.integer(B), seed,
        first_row)
}

# The seed of the rows' random splits: a whole number from 0 to 2^53 - 1, which a double holds
# exactly.
check_seed <- function(x, call) {
  if (missing(x)) abort_missing("seed", call)
  if (!is_single_finite(x) || x != trunc(x) || x < 0 || x >= 2^53) {
    sorvane_abort(sprintf("`seed` must be a single whole number from 0 to 2^53 - 1, not %s.",
                          describe_value(x)), call)
  }
  as.double(x)
}

# The index of the first row among all rows: a positive whole number, the last row's below 2^53.
check_first_row <- function(x, rows, call) {
  x <- check_count(x, "first_row", call)
  if (x > 2^53 - rows) {
    sorvane_abort(sprintf(paste(
      "`first_row` + the number of rows - 1 must be below 2^53; `first_row` is %s and there",
      "are %d rows."), describe_value(x), rows), call)
  }
  as.double(x)
}

# The result with the row names of `x` as given. A data frame holds row names only when they are
# unique and none is missing; other names (gene symbols, say, which repeat) go into a first
# column `name`, each beside its row's results, and the rows are numbered.
rows_result <- function(result, names) {
  if (is.null(names)) return(result)
  if (!anyNA(names) && !anyDuplicated(names)) {
    row.names(result) <- names
    return(result)
  }
  cbind(name = names, result, stringsAsFactors = FALSE)
}

# A matrix of samples in rows: numeric, integer or logical, as a double matrix; a vector is one
# row, and a data frame of numeric columns the matrix of its columns. Missing values stay when `na.rm` is TRUE (they are dropped per row) and are refused
# otherwise; infinite values are refused.
check_row_matrix <- function(x, na.rm, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  force(arg) # before x is reassigned
  if (is.data.frame(x)) x <- data_frame_rows(x, arg, call)
  if (!(is.double(x) || is.integer(x) || is.logical(x)) || is.object(x) ||
      (is.array(x) && length(dim(x)) > 2)) {
    sorvane_abort(sprintf("`%s` must be a numeric matrix, not %s.", arg, describe_rows(x)), call)
  }
  if (!is.matrix(x)) x <- matrix(x, 1L)
  if (!is.double(x)) storage.mode(x) <- "double"
  if (!na.rm && anyNA(x)) {
    missing_at <- which(is.na(x), arr.ind = TRUE)
    sorvane_abort(sprintf(paste(
      "`%s` must not contain missing values; row %d has %s. Use `na.rm = TRUE` to drop them in",
      "each row."), arg, missing_at[[1, 1]], format(x[missing_at[1, , drop = FALSE]])), call)
  }
  infinite <- which(is.infinite(x), arr.ind = TRUE)
  if (nrow(infinite)) {
    sorvane_abort(sprintf(paste(
      "`%s` must hold finite values only; row %d has %s (`na.rm = TRUE` drops missing values",
      "in each row, but not infinite ones)."), arg, infinite[[1, 1]],
      format(x[infinite[1, , drop = FALSE]])), call)
  }
  x
}

# How check_row_matrix() names what it refuses: an array by its type and shape ("a character
# matrix", "a numeric array of 3 dimensions"), a classed object by its class.
describe_rows <- function(x) {
  if (is.array(x) && !is.object(x)) {
    type <- switch(typeof(x), double = "numeric", typeof(x))
    article <- if (grepl("^[aeiou]", type)) "an" else "a"
    d <- length(dim(x))
    return(if (d == 2) sprintf("%s %s matrix", article, type)
           else sprintf("%s %s array of %d dimensions", article, type, d))
  }
  if (is.object(x) && !is.data.frame(x) && !is.factor(x)) {
    return(sprintf("an object of class <%s>", class(x)[[1L]]))
  }
  describe_object(x)
}

# A data frame of rows as the matrix of its columns, its row names kept; every column numeric,
# integer or logical.
data_frame_rows <- function(x, arg, call) {
  numeric <- vapply(x, function(column) {
    (is.double(column) || is.integer(column) || is.logical(column)) && !is.object(column) &&
      is.null(dim(column))
  }, logical(1))
  if (!all(numeric)) {
    bad <- which(!numeric)[[1L]]
    label <- if (is.null(names(x)) || names(x)[[bad]] == "") sprintf("%d", bad) else names(x)[[bad]]
    sorvane_abort(sprintf(paste(
      "`%s` must be a numeric matrix or a data frame of numeric columns; its column `%s` is %s."),
      arg, label, describe_object(x[[bad]])), call)
  }
  # automatic row names (1, 2, ...) are no names of the rows
  names <- if (.row_names_info(x) > 0L) row.names(x)
  m <- matrix(as.double(unlist(x, use.names = FALSE)), nrow = nrow(x))
  rownames(m) <- names
  m
}
