# teststat_test_rows(x, g): one matrix whose columns fall into groups. Two groups are the
# two-sample rows of the columns of the first level against those of the second; more are the
# k-sample rows, in one compiled pass (src/k_sample_rows.cpp).

# Whether `y` of teststat_test_rows() is a grouping of the columns of the checked matrix `x`
# rather than a second matrix: a factor or character vector, or a vector of numbers as long as
# `x` has columns where `x` has more than one row (a vector beside a matrix of one row stays a
# row of values).
is_column_groups <- function(y, x) {
  if (!is.null(dim(y)) || is.list(y)) return(FALSE)
  if (is.factor(y) || is.character(y)) return(TRUE)
  is.atomic(y) && !is.object(y) && length(y) == ncol(x) && nrow(x) > 1L
}

# The groups of the columns as a factor without empty levels: one per column, none missing, at
# least two.
check_column_groups <- function(g, columns, call) {
  if (length(g) != columns) {
    sorvane_abort(sprintf(paste(
      "`y`, the groups of the columns of `x`, must have one element per column: `x` has %d",
      "columns, `y` has %d elements."), columns, length(g)), call)
  }
  if (anyNA(g)) {
    sorvane_abort(sprintf(paste(
      "`y`, the groups of the columns of `x`, must not contain missing values; that of",
      "column %d is missing. Drop such columns from `x` and `y`."), which(is.na(g))[[1L]]), call)
  }
  g <- droplevels(factor(g))
  if (nlevels(g) < 2L) {
    sorvane_abort(sprintf(paste(
      "`y`, the groups of the columns of `x`, must have at least two groups, not %d."),
      nlevels(g)), call)
  }
  g
}

# The k-sample test of every row of the checked matrix `x`, its columns in the groups `groups`
# (a factor of at least three levels), as a data frame in the shape of the two-sample rows'
# with a count of values per group, `obs.<level>`.
k_sample_rows_test <- function(x, groups, na.rm, method, B, seed, first_row, call) {
  out <- .Call(`_Sorvane_KSampleRowsTest`, x, as.integer(groups), nlevels(groups), na.rm,
               match(method, test_methods), as.integer(B), seed, first_row)
  tested <- rowSums(out$obs == 0L) == 0L
  beyond <- which(tested & !is.finite(out$statistic))
  if (length(beyond)) {
    sorvane_abort(sprintf(paste(
      "The statistic T of row %d is beyond the range of double precision;",
      "rescale the data (T scales with them)."), beyond[[1]]), call)
  }
  report_skipped_rows(sum(!tested), "in some group", call)
  obs <- as.data.frame(out$obs)
  names(obs) <- paste0("obs.", levels(groups))
  rows_result(cbind(obs, data.frame(statistic = out$statistic, p.value = out$p_value,
                                    log.p.value = out$log_p_value,
                                    method = taken_methods[out$method],
                                    stringsAsFactors = FALSE)),
              rownames(x))
}
