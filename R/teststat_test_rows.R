#' Two-sample tests of equal distributions on the rows of two matrices
#'
#' Runs the test of [teststat_test()] on each row of `x` against the same row of `y`, as in
#' data with one variable per row and the observations of two groups in the columns of two
#' matrices (gene expression, for instance).
#'
#' @param x,y Numeric (double, integer or logical) matrices with the same number of rows: one
#'   variable per row, its observations in the columns. The two may have different numbers of
#'   columns. A vector counts as a matrix of one row.
#' @param method How the null distribution of \eqn{T} is obtained in each row:
#'   * `"gamma"`: the three-moment gamma approximation of [teststat_test()];
#'   * `"permutation"`: `B` random splits of the row's pooled values;
#'   * `"auto"` (the default): as in [teststat_test()], the gamma approximation refined by the
#'     fourth moment over splits (`"chisq-gamma"`) where a chi-squared term fits it; where none
#'     fits, `B` random splits when they are cheap and the gamma p-value is at least
#'     \eqn{10^{-3}}{1e-3}, else `"gamma"`. Rows where moments cannot describe \eqn{T} over
#'     splits (as [teststat_test()] judges it: an outlier, or few distinct values) get `B`
#'     random splits too. Unlike [teststat_test()], `"auto"` never enumerates all splits, so
#'     that many small rows stay fast.
#'
#'   The name must be given in full.
#' @param B The number of random splits per row for `method = "permutation"`: a positive whole
#'   number. Given with `method = "auto"`, every row gets random splits; it cannot be given with
#'   `method = "gamma"`.
#' @return A data frame with one row per row of `x` (and its row names) and the columns
#'   \item{obs.x, obs.y}{the number of values of the row in `x` and `y` that are not missing.}
#'   \item{statistic}{\eqn{T}.}
#'   \item{p.value}{the p-value.}
#'   \item{method}{`"gamma"`, `"chisq-gamma"` or `"permutation"`: how the row's p-value was
#'     obtained.}
#' @details
#' Each row's statistic and p-value are those of `teststat_test(x[i, ], y[i, ], method =
#' method, na.rm = TRUE)`, to rounding for the gamma method; random splits are drawn row after
#' row with R's random number generator, so `set.seed()` makes them reproducible. The gamma
#' method computes all rows together in one vectorised pass over the sorted rows; the fourth
#' moment of `"auto"` takes one compiled pass per row (about 80 microseconds for a row of 20 + 20
#' values), and rows that get random splits are tested one after the other, each as long as a
#' single permutation test, so `method = "gamma"` is the fast choice for many rows. On
#' well-behaved rows `"auto"` stays fast (2000 rows of 15 + 60 normal values: 0.2 s, every row
#' `"chisq-gamma"`), but on skewed data many rows may draw random splits (2000 rows of 15 + 60
#' exponential values: half of them, 9 s against 0.1 s with `method = "gamma"`).
#'
#' @section Missing values: Missing values (`NA` and `NaN`) are dropped in each row, and
#'   `obs.x` and `obs.y` count what is left. A row with no value left in `x` or in `y` gets `NA`
#'   as its statistic, p-value and method, and one message (of class
#'   `sorvane_message_rows_skipped`) says how many rows did. Infinite values are refused.
#' @seealso [teststat_test()] for one test with all its methods.
#' @concept two-sample test
#' @concept equal distributions
#' @concept permutation test
#' @examples
#' set.seed(1)
#' x <- matrix(rnorm(5 * 20), 5, dimnames = list(paste0("gene", 1:5), NULL))
#' y <- matrix(rnorm(5 * 15, mean = c(0, 0, 0, 1, 2)), 5)
#' rows <- teststat_test_rows(x, y, method = "gamma")
#' rows
#' # each row is the test of that row
#' one <- teststat_test(x[4, ], y[4, ], method = "gamma")
#' stopifnot(all.equal(rows$p.value[[4]], one$p.value, tolerance = 1e-12))
#' @export
teststat_test_rows <- function(x, y, method = c("auto", "gamma", "permutation"), B = 9999) {
  call <- sys.call()
  method <- check_test_method(method, c("auto", "gamma", "permutation"), !missing(B))
  B <- check_replicates(B)
  x <- check_row_matrix(x)
  y <- check_row_matrix(y)
  if (nrow(x) != nrow(y)) {
    sorvane_abort(sprintf("`x` and `y` must have the same number of rows; `x` has %d, `y` has %d.",
                          nrow(x), nrow(y)), call)
  }

  obs_x <- row_counts(x)
  obs_y <- row_counts(y)
  rows <- nrow(x)
  tested <- obs_x > 0 & obs_y > 0
  pass <- rows_pooled_sums(x, y, obs_x, obs_y, tested)
  statistic <- pass$statistic * pass$scale
  beyond <- which(tested & !is.finite(statistic))
  if (length(beyond)) {
    sorvane_abort(sprintf(paste(
      "The statistic T of row %d is beyond the range of double precision;",
      "rescale the data (T scales with them)."), beyond[[1]]), call)
  }

  row_method <- rep(NA_character_, rows)
  row_method[tested] <- if (method == "auto") {
    ifelse(pass$top_share[tested] > lumpy_share, "permutation", "gamma")
  } else {
    method
  }
  p_value <- rep(NA_real_, rows)
  splits <- choose(obs_x + obs_y, obs_x)
  gamma <- which(row_method == "gamma")
  if (method == "auto") {
    # as in the single test: refined by the fourth moment where a chi-squared term fits it,
    # else random splits where they are cheap
    for (i in gamma) {
      chosen <- auto_gamma_method(
        pass$statistic[[i]],
        c(mean = pass$mean[[i]], variance = pass$variance[[i]], third = pass$third[[i]]),
        split_fourth_moment(as.vector(row_values(x, i, obs_x[[i]])),
                            as.vector(row_values(y, i, obs_y[[i]]))),
        splits[[i]], obs_x[[i]] + obs_y[[i]], B)
      row_method[[i]] <- chosen$method
      p_value[[i]] <- chosen$p_value
    }
  } else {
    p_value[gamma] <- vapply(gamma, function(i) {
      gamma_p_value(pass$statistic[[i]], pass$mean[[i]], pass$variance[[i]], pass$third[[i]],
                    splits[[i]])
    }, numeric(1))
  }
  # random splits row after row, drawn as the single test draws them
  for (i in which(row_method == "permutation")) {
    one <- teststat_test.default(x[i, ], y[i, ], method = "permutation", B = B, na.rm = TRUE)
    statistic[[i]] <- one$statistic[["T"]]
    p_value[[i]] <- one$p.value
  }
  statistic[!tested] <- NA_real_

  skipped <- sum(!tested)
  if (skipped) {
    message(structure(class = c("sorvane_message_rows_skipped", "message", "condition"), list(
      message = sprintf(paste0(
        "%d row%s with no value left in `x` or in `y` after dropping missing values: ",
        "NA statistic and p-value.\n"), skipped, if (skipped > 1) "s" else ""),
      call = call)))
  }
  data.frame(obs.x = obs_x, obs.y = obs_y, statistic = statistic, p.value = p_value,
             method = row_method, row.names = rownames(x), stringsAsFactors = FALSE)
}

# A matrix of samples in rows: numeric, integer or logical, as a double matrix; a vector is one
# row. Missing values stay (they are dropped per row), infinite values are refused.
check_row_matrix <- function(x, arg = deparse(substitute(x)), call = sys.call(-1)) {
  if (missing(x)) abort_missing(arg, call)
  if (!(is.double(x) || is.integer(x) || is.logical(x)) || is.object(x) ||
      (is.array(x) && length(dim(x)) > 2)) {
    sorvane_abort(sprintf("`%s` must be a numeric matrix, not %s.", arg,
                          if (is.array(x) && !is.object(x)) "an array of more than two dimensions"
                          else describe_object(x)), call)
  }
  if (!is.matrix(x)) x <- matrix(x, 1L)
  if (!is.double(x)) storage.mode(x) <- "double"
  infinite <- which(is.infinite(x), arr.ind = TRUE)
  if (nrow(infinite)) {
    sorvane_abort(sprintf(paste(
      "`%s` must hold finite values only; row %d has %s (missing values are dropped per row,",
      "infinite ones are not)."), arg, infinite[[1, 1]], format(x[infinite[1, , drop = FALSE]])),
      call)
  }
  x
}

# Rows with at least this many times as many tests as gaps go through the vectorised pass; with
# fewer, the R loop over gap positions costs more than one compiled pass per row.
rows_per_gap <- 1 / 16

# For every row with values in both samples: the statistic, the mean, variance and central third
# moment over splits, and the largest share of the variance that one gap carries, all in the
# units of the row's pooled sample divided by its `scale` (as pooled_sums() gives them).
#
# Rows are grouped by their counts (p, q); a group goes through one vectorised pass, the rows as
# the columns of N x rows matrices, that forms each sum of pooled_sums() for all of them at once
# with the same terms. Groups too small for that (few rows against many gaps, more gaps than one
# of its blocks, or fewer than six pooled values) go through the single test's compiled pass,
# pooled_pass(), row by row.
rows_pooled_sums <- function(x, y, obs_x, obs_y, tested) {
  rows <- nrow(x)
  out <- list(statistic = rep(NA_real_, rows), mean = rep(NA_real_, rows),
              variance = rep(NA_real_, rows), third = rep(NA_real_, rows),
              top_share = rep(NA_real_, rows), scale = rep(1, rows))
  key <- obs_x * (ncol(y) + 1) + obs_y
  for (group in split(which(tested), key[tested])) {
    p <- obs_x[[group[[1]]]]
    q <- obs_y[[group[[1]]]]
    n <- p + q
    # the values of each row without its missing ones, in their order: one column per row
    xs <- row_values(x, group, p)
    ys <- row_values(y, group, q)
    sums <- if (n >= 6 && n - 1 <= gap_block && length(group) >= rows_per_gap * (n - 1)) {
      columns_pooled_sums(rbind(xs, ys), p, q)
    } else {
      one_by_one_pooled_sums(xs, ys)
    }
    for (name in names(out)) out[[name]][group] <- sums[[name]]
  }
  out
}

# The number of values that are not missing in each row of `m`. rowSums() only where some are
# missing: over one long row it runs for a large share of the test without looking at R's
# interrupts or time limit.
row_counts <- function(m) {
  if (!anyNA(m)) return(rep(ncol(m), nrow(m)))
  as.integer(rowSums(!is.na(m)))
}

# The values of the rows `group` of `m` that are not missing, `count` in each, as the columns of
# a matrix.
row_values <- function(m, group, count) {
  values <- t(m[group, , drop = FALSE])
  if (count < nrow(values)) values <- values[!is.na(values)]
  matrix(values, count)
}

one_by_one_pooled_sums <- function(xs, ys) {
  sums <- lapply(seq_len(ncol(xs)), function(j) {
    # the single test's compiled pass, which stays interruptible within a long row
    s <- pooled_pass(xs[, j], ys[, j])
    c(statistic = s$statistic, s$permutation, top_share = s$top_share, scale = s$scale)
  })
  sums <- do.call(rbind, sums)
  list(statistic = sums[, "statistic"], mean = sums[, "mean"], variance = sums[, "variance"],
       third = sums[, "third"], top_share = sums[, "top_share"], scale = sums[, "scale"])
}

# pooled_sums() of every column of `w`, its first p values one sample and the other q the
# other, for p + q >= 6 and at most one block of gaps. The comments of pooled_sums() explain
# the sums.
columns_pooled_sums <- function(w, p, q) {
  n <- p + q
  tests <- ncol(w)
  # each column in ascending order; ties keep the first sample's values first, as in
  # pooled_sample()
  o <- order(rep(seq_len(tests), each = n), w, method = "radix")
  z <- matrix(w[o], n)
  scale <- power_of_two_scales(pmax(-z[1L, ], z[n, ]))
  z <- z / rep(scale, each = n)
  # the counts a_k of the first sample: one integer cumsum over all columns, less the count
  # before each column
  counts <- cumsum((o - 1L) %% n < p)
  from_x <- matrix(counts - rep(c(0L, counts[seq_len(tests - 1) * n]), each = n), n)
  from_x <- from_x[-n, , drop = FALSE]
  d <- z[-1L, , drop = FALSE] - z[-n, , drop = FALSE]
  i <- seq_len(n - 1)
  p_d <- as.double(p)
  excess <- n * from_x - p_d * i
  statistic <- colSums(d * excess * excess) / (p_d * q * n)

  kernels <- permutation_kernels(p_d, as.double(q))
  own <- with(kernels, c(pair[1, 1], pair[1, 2] + pair[2, 1], pair[2, 2]))
  u <- i / n
  v <- (n - i) / n
  d0 <- d * (v * v)
  d1 <- d * (u * v)
  d2 <- d * (u * u)
  top <- column_maxima(d1 * (own[[1]] * d0 + own[[2]] * d1 + own[[3]] * d2))
  c0 <- column_prefix_sums(d0)
  c1 <- column_prefix_sums(d1)
  c2 <- column_prefix_sums(d2)
  l1 <- c1 + (0 - 0.5 * d1)
  l2 <- c2 + (0 - 0.5 * d2)
  r0 <- (rep(c0[n - 1, ], each = n - 1) + 0.5 * d0) - c0
  r1 <- (rep(c1[n - 1, ], each = n - 1) + 0.5 * d1) - c1
  columns <- list(NULL, l1, l2, l1 * r0, l1 * r1, l2 * r0, l2 * r1, d1 * d0, d1 * d1, d2 * d0,
                  d2 * d1)
  weights <- list(d0, d1, d2)
  # s(b, j): the column sums of d f_b times the j-th of the columns above (1 for j = 1)
  s <- function(b, j) colSums(if (j == 1) weights[[b]] else weights[[b]] * columns[[j]])
  variance <- 0
  for (j in 1:2) for (a in 1:2) variance <- variance + kernels$pair[a, j] * s(j, 1 + a)
  third <- 0
  for (c in 1:2) for (b in 1:3) for (a in 1:2) {
    k <- 3 + (a - 1) * 2 + c
    third <- third + kernels$triple[a, b, c] * (6 * s(b, k) - 0.5 * s(b, k + 4))
  }
  mean <- s(2, 1) * (n / (n - 1))
  variance <- 2 * variance
  list(statistic = statistic, mean = mean, variance = variance, third = third,
       top_share = ifelse(top > 0, top / variance, 0), scale = scale)
}

# power_of_two_scale() of each element of m.
power_of_two_scales <- function(m) {
  e <- floor(log2(m))
  e <- e - (2^e > m) + (2^(e + 1) <= m)
  ifelse(m > 0, 2^e, 1)
}

# cumsum() down each column. cumsum() itself per column where there are few columns; across
# the rows, one vector operation per row, where there are many.
column_prefix_sums <- function(m) {
  if (nrow(m) >= ncol(m)) return(apply(m, 2, cumsum))
  for (k in seq_len(nrow(m))[-1]) m[k, ] <- m[k - 1, ] + m[k, ]
  m
}

column_maxima <- function(m) {
  if (nrow(m) >= ncol(m)) return(apply(m, 2, max))
  top <- m[1, ]
  for (k in seq_len(nrow(m))[-1]) top <- pmax(top, m[k, ])
  top
}
