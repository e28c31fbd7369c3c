# The tests' targets against peer tests on the same data: loops of small default tests, k
# samples, many rows and the designs where "auto" leaves the fitted laws. Sourced by bench/run.R,
# whose target(), ratio() and compare() it uses.

# Many small default tests over different data sets, as a simulation or a loop over variables
# runs them.
set.seed(30)
xs <- replicate(2000, stats::rnorm(30), simplify = FALSE)
ys <- replicate(2000, stats::rnorm(30, 0.2), simplify = FALSE)
t <- compare(list(
  auto = function() for (i in seq_along(xs)) teststat_test(xs[[i]], ys[[i]]),
  ks = function() for (i in seq_along(xs)) stats::ks.test(xs[[i]], ys[[i]], exact = FALSE)))
target("2000 default tests of 30 + 30, a loop over lists: time / the ks.test() loop",
       ratio(t[["auto"]] / t[["ks"]]), "<= 0.5x", t[["auto"]] / t[["ks"]] <= 0.5,
       user = c("2000 default tests of 30 + 30 values in a loop", "`ks.test(exact = FALSE)`"))

xs <- replicate(500, stats::rexp(300), simplify = FALSE)
ys <- replicate(500, stats::rexp(300), simplify = FALSE)
t <- compare(list(
  auto = function() for (i in seq_along(xs)) teststat_test(xs[[i]], ys[[i]]),
  ks = function() for (i in seq_along(xs)) stats::ks.test(xs[[i]], ys[[i]], exact = FALSE)))
target("500 default tests of 300 + 300 exponential: time / the ks.test() loop",
       ratio(t[["auto"]] / t[["ks"]]), "<= 0.5x", t[["auto"]] / t[["ks"]] <= 0.5)

# Values with two distinct values: T takes one value per count of ones in x.
set.seed(31)
bx <- stats::rbinom(1e5, 1, 0.3)
by <- stats::rbinom(1e5, 1, 0.3)
t <- compare(list(auto = function() teststat_test(bx, by),
                  ks = function() suppressWarnings(stats::ks.test(bx, by, exact = FALSE))), runs = 3)
target("rbinom(1e5, 1, 0.3) twice, auto: time / ks.test(exact = FALSE)",
       ratio(t[["auto"]] / t[["ks"]]), "<= 5x", t[["auto"]] / t[["ks"]] <= 5,
       sprintf("(%.3f s)", t[["auto"]]),
       user = c("one default test of 10^5 + 10^5 binary values", "`ks.test(exact = FALSE)`"))

# k samples against kruskal.test(): many small groups in one test, and many small tests.
set.seed(32)
values <- stats::rnorm(1e5)
groups <- factor(rep(seq_len(1e4), each = 10))
t <- compare(list(gamma = function() teststat_test(values ~ groups, method = "gamma"),
                  kruskal = function() stats::kruskal.test(values, groups)), runs = 3)
target("1e4 groups of 10, gamma: time / kruskal.test()", ratio(t[["gamma"]] / t[["kruskal"]]),
       "<= 1x", t[["gamma"]] / t[["kruskal"]] <= 1,
       user = c("one test of 10^4 groups of 10 values, `method = \"gamma\"`", "`kruskal.test()`"))

values <- stats::rnorm(335 * 5)
groups <- factor(rep(seq_len(335), each = 5))
t <- compare(list(auto = function() teststat_test(values ~ groups),
                  kruskal = function() stats::kruskal.test(values, groups)), runs = 3)
target("335 groups of 5, auto: time / kruskal.test()", ratio(t[["auto"]] / t[["kruskal"]]),
       "<= 10x", t[["auto"]] / t[["kruskal"]] <= 10, sprintf("(%.3f s)", t[["auto"]]))

samples3 <- replicate(300, list(stats::rnorm(10), stats::rnorm(10), stats::rnorm(10)),
                      simplify = FALSE)
t <- compare(list(
  auto = function() for (s in samples3) teststat_test(s),
  kruskal = function() for (s in samples3) stats::kruskal.test(s)))
target("300 tests of three samples of 10, auto: time / the kruskal.test() loop",
       ratio(t[["auto"]] / t[["kruskal"]]), "<= 10x", t[["auto"]] / t[["kruskal"]] <= 10,
       user = c("300 default tests of three samples of 10 values", "`kruskal.test()`"))

# Many rows with "auto", where many rows leave the fitted laws, against the row KS test of
# matrixTests.
# on 1, 2 and 4 threads, the goal for each
rows_auto_target <- function(what, rows_x, rows_y, goal, user = c("", "")) {
  for (threads in bench_threads) on_threads(threads, {
    t <- compare(list(auto = function() teststat_test_rows(rows_x, rows_y),
                      ks = function() matrixTests::row_kolmogorovsmirnov_twosample(rows_x, rows_y)),
                 runs = 3)
    target(sub(":", sprintf(", %s:", threads_label(threads)), what), ratio(t[["auto"]] / t[["ks"]]),
           sprintf("<= %gx", goal), t[["auto"]] / t[["ks"]] <= goal, sprintf("(%.3f s)", t[["auto"]]),
           user = if (threads == 1) user else c("", ""))
  })
}
if (requireNamespace("matrixTests", quietly = TRUE)) {
  set.seed(33)
  rows_auto_target("1000 rows of 12 + 10 normal, auto: time / matrixTests row KS",
                   matrix(stats::rnorm(1000 * 12), 1000), matrix(stats::rnorm(1000 * 10), 1000), 0.3,
                   user = c("1000 default tests of 12 + 10 values in rows",
                            "`matrixTests::row_kolmogorovsmirnov_twosample()`"))
  rows_auto_target("2000 rows of 15 + 60 exponential, auto: time / matrixTests row KS",
                   matrix(stats::rexp(2000 * 15), 2000), matrix(stats::rexp(2000 * 60), 2000), 0.5)
} else {
  cat("matrixTests is not installed: the targets of teststat_test_rows() with \"auto\" are skipped\n")
}

# The rise of the peak resident memory (VmHWM) of a fresh R process over the gamma method on
# 20000 rows of 50 + 50, its matrices (16 MB) already made.
script <- paste(
  "suppressPackageStartupMessages(library(Sorvane)); set.seed(1)",
  "x <- matrix(rnorm(20000 * 50), 20000); y <- matrix(rnorm(20000 * 50), 20000); invisible(gc())",
  "hwm <- function() as.numeric(gsub('[^0-9]', '', grep('^VmHWM', readLines('/proc/self/status'), value = TRUE))) / 1024",
  "before <- hwm()", "invisible(teststat_test_rows(x, y, method = 'gamma'))",
  "cat(hwm() - before)", sep = "\n")
file <- tempfile(fileext = ".R")
writeLines(script, file)
rise <- as.numeric(system2(file.path(R.home("bin"), "Rscript"), file, stdout = TRUE))
target("rows, gamma, 20000 x (50 + 50): rise of peak memory", sprintf("%.0f MB", rise),
       "<= 50 MB", rise <= 50)
rm(xs, ys, values, groups, samples3)
