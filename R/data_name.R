# How the samples and counts of a test are named in its result.

# How a sample is named in the data name: its expression as the user wrote it. A value that
# do.call() put in its place is described, not deparsed (two vectors of 10^6 values took seconds
# and a string of megabytes).
sample_name <- function(expr) {
  if (is.symbol(expr)) return(as.character(expr))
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
  if (is.call(expr) || (is.atomic(expr) && length(expr) == 1)) return(deparse1(expr))
  describe_object(expr)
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
