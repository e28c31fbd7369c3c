# How the samples and counts of a test are named in its result.

# How a sample is named in the data name: its expression as the user wrote it. A value that
# do.call() put in its place is described, not deparsed (two vectors of 10^6 values took seconds
# and a string of megabytes).
sample_name <- function(expr) {
  if (is.symbol(expr)) return(as.character(expr))
  # a loop over data sets names the same expressions (xs[[i]], ys[[i]]) call after call: the
  # last few names are kept, found again by identical() in a fraction of a microsecond
  if (is.call(expr)) {
    for (i in seq_along(recent_names$exprs)) {
      if (identical(recent_names$exprs[[i]], expr)) return(recent_names$names[[i]])
    }
    name <- call_name(expr)
    kept <- seq_len(min(4L, length(recent_names$exprs) + 1L))
    recent_names$exprs <- c(list(expr), recent_names$exprs)[kept]
    recent_names$names <- c(name, recent_names$names)[kept]
    return(name)
  }
  if (is.atomic(expr) && length(expr) == 1) return(deparse1(expr))
  describe_object(expr)
}

# The last few calls that sample_name() named, and their names, most recent first.
recent_names <- new.env(parent = emptyenv())
recent_names$exprs <- list()
recent_names$names <- character()

# The name of a sample written as a call.
call_name <- function(expr) {
  # deparse() costs a small test about a third of its time, so the commonest calls, data$column
  # and xs[[i]] (loops over data sets), are named without it
  if (is.call(expr) && length(expr) == 3L && is.symbol(expr[[2L]]) && is.symbol(expr[[3L]])) {
    operator <- expr[[1L]]
    parts <- c(as.character(expr[[2L]]), as.character(expr[[3L]]))
    # names that deparse() would quote take its path
    if (identical(make.names(parts), parts)) {
      if (identical(operator, quote(`$`))) return(paste0(parts[[1L]], "$", parts[[2L]]))
      if (identical(operator, quote(`[[`))) return(paste0(parts[[1L]], "[[", parts[[2L]], "]]"))
    }
  }
  deparse1(expr)
}

# A count in full digits with thousands separators, as in "184,756 splits"; beyond 2^53, where
# a double no longer holds every whole number, to three digits.
format_count <- function(x) {
  if (x > 1e300) return("more than 10^300")
  if (x > 2^53) return(sprintf("about %s", formatC(x, format = "e", digits = 2)))
  # the separators put in by a regular expression: format(big.mark = ) takes 150 microseconds,
  # more than a small exact test
  gsub("(?<=[0-9])(?=([0-9]{3})+$)", ",", sprintf("%.0f", x), perl = TRUE)
}
