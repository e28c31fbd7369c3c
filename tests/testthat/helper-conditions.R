# Snapshots of errors hold what the package controls: the class and the message of the
# condition. How testthat prints a condition changes between its releases, so it is left out.

# Prints the classes and the message of the error that `expr` raises; an error itself when
# `expr` raises none, so that a check that stopped refusing fails the test.
error_report <- function(expr) {
  cnd <- tryCatch({
    expr
    NULL
  }, error = identity)
  if (is.null(cnd)) stop("the code ran without the expected error", call. = FALSE)
  cat(sprintf("<%s>\n%s\n", paste(class(cnd), collapse = "/"), conditionMessage(cnd)))
}

# expect_snapshot() of a block of calls, each expected to fail: every call is snapshotted as
# error_report(call).
expect_error_snapshots <- function(code) {
  block <- substitute(code)
  calls <- if (is.call(block) && identical(block[[1]], as.name("{"))) as.list(block)[-1] else list(block)
  reports <- as.call(c(as.name("{"), lapply(calls, function(call) call("error_report", call))))
  eval(call("expect_snapshot", reports), parent.frame())
}

# Prints the classes and the message of the warning that `expr` raises (the first, and `expr`
# run to its end); an error when it raises none.
warning_report <- function(expr) {
  cnd <- NULL
  withCallingHandlers(expr, warning = function(w) {
    if (is.null(cnd)) cnd <<- w
    invokeRestart("muffleWarning")
  })
  if (is.null(cnd)) stop("the code ran without the expected warning", call. = FALSE)
  cat(sprintf("<%s>\n%s\n", paste(class(cnd), collapse = "/"), conditionMessage(cnd)))
}
