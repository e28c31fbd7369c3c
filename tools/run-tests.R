# Runs the test suite against the installed package and ends with a line "N passed, N failed"
# (counting expectations); exits non-zero on any failure or error.
# Usage: Rscript tools/run-tests.R [filter-regex]
args <- commandArgs(trailingOnly = TRUE)
filter <- if (length(args)) args[[1]] else NULL
Sys.setenv(NOT_CRAN = "true")
results <- testthat::test_dir("tests/testthat", package = "Sorvane", load_package = "installed",
                              filter = filter, reporter = "summary", stop_on_failure = FALSE)
counts <- as.data.frame(results)
passed <- sum(counts$passed)
failed <- sum(counts$failed) + sum(counts$error)
skipped <- sum(counts$skipped)
cat(sprintf("%d passed, %d failed, %d skipped\n", passed, failed, skipped))
if (failed > 0 || passed == 0) quit(status = 1)
