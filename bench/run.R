# Benchmarks the package's routines against two baselines compiled from bench/baselines.cpp: a
# literal transcription of each computation (a fresh scan of x at every evaluation of F) and a
# cached one (each count computed once per grid point); both evaluate the kernels term by term.
# Runs are interleaved and each figure is the median of several; targets are ratios measured in
# this one run. Writes bench/results.md and bench/timings.png.
#
# Usage: Rscript bench/run.R [output directory]   (make bench)
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[[1]] else "bench"
suppressPackageStartupMessages(library(Sorvane))
cache <- file.path(tempdir(), "sorvane-bench")
Rcpp::sourceCpp("bench/baselines.cpp", cacheDir = cache)

source("bench/timing.R")
source(file.path("tools", "results.R"))

samples <- function(n, m, seed = 1) {
  set.seed(seed)
  list(x = stats::rnorm(n), y = stats::rnorm(m, 0.1, 1.1))
}

targets <- list()
# The threaded passes are timed on 1, 2 and 4 threads (options(sorvane.threads)); the rest on
# one thread, as the targets are set.
bench_threads <- c(1L, 2L, 4L)
options(sorvane.threads = 1L)
on_threads <- function(threads, code) {
  old <- options(sorvane.threads = threads)
  on.exit(options(old))
  code
}
threads_label <- function(threads) sprintf("%d thread%s", threads, if (threads > 1) "s" else "")
# `user`, where given, is the task in a user's words and the peer it is timed against: such
# targets also make the README's table (tools/results/performance.md).
target <- function(what, measured, goal, pass, detail = "", user = c("", "")) {
  targets[[length(targets) + 1]] <<- data.frame(
    target = what, measured = measured, goal = goal, met = if (pass) "yes" else "NO",
    detail = detail, task = user[[1]], peer = user[[2]], stringsAsFactors = FALSE
  )
  cat(sprintf("%-58s %-12s %-14s %s %s\n", what, measured, goal, if (pass) "met" else "MISSED", detail))
}
# two decimals where a goal such as 1.6x is near
ratio <- function(r) sprintf(if (r < 10) "%.2fx" else "%.1fx", r)

# A target of speed against a baseline that computes the same number: `ours` at least `goal`
# times faster than `baseline`, with equal results (to the bit, or within a relative
# `tolerance`).
speedup_target <- function(what, goal, ours, baseline, tolerance = 0) {
  t <- compare(list(ours = ours, baseline = baseline))
  a <- ours()
  b <- baseline()
  speedup <- t[["baseline"]] / t[["ours"]]
  if (tolerance == 0) {
    agree <- identical(a, b)
    detail <- if (agree) "(bit-identical)" else "(RESULTS DIFFER)"
  } else {
    agree <- abs(a - b) <= tolerance * abs(b)
    detail <- sprintf("(relative difference %.1e)", abs(a - b) / abs(b))
  }
  target(what, ratio(speedup), sprintf(">= %gx", goal), speedup >= goal && agree, detail)
}

# What the figures were measured on: the CPU and how busy the machine was.
read_first <- function(path, pattern) {
  lines <- if (file.exists(path)) grep(pattern, readLines(path, warn = FALSE), value = TRUE) else character()
  if (length(lines)) lines[[1]] else "unknown"
}
cpu_model <- sub("^[^:]*:\\s*", "", read_first("/proc/cpuinfo", "^model name"))
# the third moment runs a version of its kernel for AVX2 where the processor has it
cpu_avx2 <- grepl("\\bavx2\\b", read_first("/proc/cpuinfo", "^flags"))
load_before <- read_first("/proc/loadavg", ".")

cat("Targets\n")
s <- samples(2e4, 2e4)
speedup_target("expectation, n = m = 20000: faster than literal", 500,
               function() teststat_expectation(s$x, s$y), function() literal_expectation(s$x, s$y))

s <- samples(1e6, 1e6)
t <- compare(list(sorvane = function() teststat_expectation(s$x, s$y),
                  sort = function() sort(c(s$x, s$y))))
target("expectation, n = m = 10^6: time / sort(c(x, y))", ratio(t[["sorvane"]] / t[["sort"]]),
       "<= 1.5x", t[["sorvane"]] / t[["sort"]] <= 1.5)

ascending_y <- sort(s$y)
t <- compare(list(sorvane = function() teststat_expectation(s$x, ascending_y),
                  sort = function() sort(c(s$x, s$y))))
target("expectation, ascending y, n = m = 10^6: time / sort(c(x, y))",
       ratio(t[["sorvane"]] / t[["sort"]]), "<= 0.4x", t[["sorvane"]] / t[["sort"]] <= 0.4)

t <- compare(list(all = function() teststat_moments(s$x, s$y, 2, 3, method = "fast"),
                  expectation = function() teststat_expectation(s$x, s$y, method = "fast"),
                  variance = function() teststat_variance(s$x, s$y, 2, 3, method = "fast"),
                  moment3 = function() teststat_moment3(s$x, s$y, 2, 3, method = "fast"),
                  sort = function() sort(c(s$x, s$y))))
target("fast, all three moments, n = m = 10^6: time / sort(c(x, y))",
       ratio(t[["all"]] / t[["sort"]]), "<= 3x", t[["all"]] / t[["sort"]] <= 3)
for (what in c("expectation", "variance", "moment3")) {
  target(sprintf("fast %s, n = m = 10^6: time / sort(c(x, y))", what),
         ratio(t[[what]] / t[["sort"]]), "<= 1.6x", t[[what]] / t[["sort"]] <= 1.6)
}

# Peak memory beyond the samples themselves, in doubles (R's vector cells) per element, as R's
# collector records it: garbage not yet collected counts too, unless `alive`, which runs the
# collector at every allocation (slowly) so that only what is alive counts.
peak_doubles <- function(f, elements, alive = FALSE) {
  in_use <- gc(reset = TRUE)[["Vcells", "used"]]
  gctorture(alive)
  invisible(f())
  gctorture(FALSE)
  (gc()[["Vcells", "max used"]] - in_use) / elements
}
s <- samples(2e5, 2e5)
peak <- peak_doubles(function() teststat_moments(s$x, s$y, 2, 3, method = "fast"), 2e5, alive = TRUE)
target("fast, all three moments, n = m = 2 10^5: peak memory alive", sprintf("%.1f doubles", peak),
       "<= 8 per element", peak <= 8)

s <- samples(3000, 3000)
speedup_target("variance, n = m = 3000: faster than cached", 5,
               function() teststat_variance(s$x, s$y, 2, 3), function() cached_variance(2L, 3L, s$x, s$y))

s <- samples(100, 2e4)
speedup_target("variance, n = 100, m = 20000: faster than the first kernel", 1.7,
               function() teststat_variance(s$x, s$y, 2, 3), function() landed_variance(2L, 3L, s$x, s$y))

s <- samples(300, 300)
speedup_target("third moment, n = m = 300: faster than cached", 100,
               function() teststat_moment3(s$x, s$y, 2, 3), function() cached_moment3(2, 3, s$x, s$y),
               tolerance = 1e-10)

s <- samples(100, 1500)
speedup_target("third moment, n = 100, m = 1500: faster than the first kernel", 1.8,
               function() teststat_moment3(s$x, s$y, 2, 3), function() landed_moment3(2, 3, s$x, s$y),
               tolerance = 1e-12)

# Small calls, where the cost is that of the call itself, against an R call of mean(x).
s <- samples(30, 30)
t <- compare(list(call = function() .Call("_Sorvane_TestStatExpectation", s$x, s$y, PACKAGE = "Sorvane"),
                  moments = function() teststat_moments(s$x, s$y, 2, 3),
                  mean = function() mean(s$x)))
target(".Call of the expectation, n = m = 30: time / mean(x)", ratio(t[["call"]] / t[["mean"]]),
       "<= 1.5x", t[["call"]] / t[["mean"]] <= 1.5)
# a report without a goal: the call frame of an R function sets its floor
target("teststat_moments(), n = m = 30: time / mean(x)", ratio(t[["moments"]] / t[["mean"]]),
       "(report)", TRUE)

# The two-sample test against peer tests on the same data: the gamma method and the exact
# method against ks.test(), random splits against the compiled permutation test of twosamples
# (installed for the benchmark only, into the project-local library).
# "auto" on the same data takes the gamma method refined by the fourth moment (a report).
s <- samples(1e6, 1e6)
t <- compare(list(gamma = function() teststat_test(s$x, s$y, method = "gamma"),
                  auto = function() teststat_test(s$x, s$y),
                  ks = function() suppressWarnings(stats::ks.test(s$x, s$y, exact = FALSE))), runs = 9)
target("gamma test, p = q = 10^6: time / ks.test(exact = FALSE)", ratio(t[["gamma"]] / t[["ks"]]),
       "<= 0.4x", t[["gamma"]] / t[["ks"]] <= 0.4,
       user = c("one test of 10^6 + 10^6 values, `method = \"gamma\"`", "`ks.test(exact = FALSE)`"))
target("auto (gamma with the fourth moment), p = q = 10^6: time / ks.test(exact = FALSE)",
       ratio(t[["auto"]] / t[["ks"]]), "<= 0.35x", t[["auto"]] / t[["ks"]] <= 0.35,
       user = c("one default test of 10^6 + 10^6 values", "`ks.test(exact = FALSE)`"))
target("auto / gamma, p = q = 10^6", ratio(t[["auto"]] / t[["gamma"]]), "<= 1.3x",
       t[["auto"]] / t[["gamma"]] <= 1.3)

s <- samples(30, 30)
t <- compare(list(
  gamma = function() for (i in 1:2000) teststat_test(s$x, s$y, method = "gamma"),
  auto = function() for (i in 1:2000) teststat_test(s$x, s$y),
  ks = function() for (i in 1:2000) stats::ks.test(s$x, s$y, exact = FALSE)))
target("2000 gamma tests, p = q = 30: time / the same ks.test() loop", ratio(t[["gamma"]] / t[["ks"]]),
       "<= 1x", t[["gamma"]] / t[["ks"]] <= 1)
target("2000 tests with \"auto\" (gamma with the fourth moment), p = q = 30: time / the same ks.test() loop",
       ratio(t[["auto"]] / t[["ks"]]), "(report)", TRUE)

s <- samples(10, 10)
t <- compare(list(exact = function() teststat_test(s$x, s$y, method = "exact"),
                  ks = function() stats::ks.test(s$x, s$y, exact = TRUE)))
target("exact test, p = q = 10: time / ks.test(exact = TRUE)", ratio(t[["exact"]] / t[["ks"]]),
       "<= 40x", t[["exact"]] / t[["ks"]] <= 40,
       user = c("one exact test of 10 + 10 values", "`ks.test(exact = TRUE)`"))

# exact 12 + 12: 2,704,156 splits, enumerated in blocks on each thread count
s <- samples(12, 12)
for (threads in bench_threads) on_threads(threads, {
  t <- compare(list(exact = function() teststat_test(s$x, s$y, method = "exact"),
                    ks = function() stats::ks.test(s$x, s$y, exact = TRUE)), runs = 7)
  goal <- if (threads == 4) "<= 30x" else "(report)"
  target(sprintf("exact test, p = q = 12, %s: time / ks.test(exact = TRUE)", threads_label(threads)),
         ratio(t[["exact"]] / t[["ks"]]), goal, threads != 4 || t[["exact"]] / t[["ks"]] <= 30,
         sprintf("(%.4f s)", t[["exact"]]),
         user = if (threads == 4) c("one exact test of 12 + 12 values, 4 threads", "`ks.test(exact = TRUE)`") else c("", ""))
})

if (requireNamespace("twosamples", quietly = TRUE)) {
  for (size in c(500, 5000)) for (threads in bench_threads) on_threads(threads, {
    s <- samples(size, size)
    t <- compare(list(
      sorvane = function() teststat_test(s$x, s$y, method = "permutation", B = 9999),
      twosamples = function() twosamples::wass_test(s$x, s$y, nboots = 9999)))
    target(sprintf("random splits, B = 9999, p = q = %d, %s: time / twosamples::wass_test(nboots = 9999)",
                   size, threads_label(threads)),
           ratio(t[["sorvane"]] / t[["twosamples"]]), "<= 0.1x", t[["sorvane"]] / t[["twosamples"]] <= 0.1,
           sprintf("(%.3f s against %.3f s)", t[["sorvane"]], t[["twosamples"]]),
           user = if (threads %in% c(1, 4)) {
             c(sprintf("9999 random splits of %d + %d values, %s", size, size, threads_label(threads)),
               "`twosamples::wass_test(nboots = 9999)`")
           } else c("", ""))
  })
} else {
  target("random splits against twosamples::wass_test()", "not run", "<= 0.1x", FALSE,
         "(twosamples is not installed)")
}

# The rise of the process's peak resident memory (VmHWM) over a test of random splits, in a
# fresh R process with its samples already made.
peak_rise_mb <- function(code) {
  script <- paste(
    "suppressPackageStartupMessages(library(Sorvane)); set.seed(1)",
    "x <- rnorm(5000); y <- rnorm(5000, 0.1, 1.1); invisible(gc())",
    "hwm <- function() as.numeric(gsub('[^0-9]', '', grep('^VmHWM', readLines('/proc/self/status'), value = TRUE))) / 1024",
    "before <- hwm()", code, "cat(hwm() - before)", sep = "\n")
  file <- tempfile(fileext = ".R")
  writeLines(script, file)
  as.numeric(system2(file.path(R.home("bin"), "Rscript"), file, stdout = TRUE))
}
rise <- peak_rise_mb("invisible(teststat_test(x, y, method = 'permutation', B = 9999))")
target("random splits, B = 9999, p = q = 5000: rise of peak memory", sprintf("%.1f MB", rise),
       "<= 20 MB", rise <= 20)

# Many tests at once: the gamma method on 2000 rows of 20 + 20 against the two-sample
# Kolmogorov-Smirnov test of matrixTests on the same rows (its exact p-values), where it is
# installed (make bench installs it).
if (requireNamespace("matrixTests", quietly = TRUE)) {
  set.seed(20)
  rows_x <- matrix(stats::rnorm(2000 * 20), 2000)
  rows_y <- matrix(stats::rnorm(2000 * 20, 0.2), 2000)
  # the rows agree with the single tests
  rows <- teststat_test_rows(rows_x, rows_y, method = "gamma")
  check <- seq(1, 2000, by = 97)
  single <- vapply(check, function(i) teststat_test(rows_x[i, ], rows_y[i, ], method = "gamma")$p.value, 0)
  difference <- max(abs(rows$p.value[check] - single) / single)
  for (threads in bench_threads) on_threads(threads, {
    t <- compare(list(sorvane = function() teststat_test_rows(rows_x, rows_y, method = "gamma"),
                      ks = function() matrixTests::row_kolmogorovsmirnov_twosample(rows_x, rows_y)))
    target(sprintf("teststat_test_rows(), gamma, 2000 rows of 20 + 20, %s: time / matrixTests KS",
                   threads_label(threads)),
           ratio(t[["sorvane"]] / t[["ks"]]), "<= 0.05x",
           t[["sorvane"]] / t[["ks"]] <= 0.05 && difference <= 1e-12,
           sprintf("(%.3f s against %.3f s; p-values within %.1e of the single tests)",
                   t[["sorvane"]], t[["ks"]], difference),
           user = if (threads == 1) c("2000 tests of 20 + 20 values in rows, `method = \"gamma\"`",
                                      "`matrixTests::row_kolmogorovsmirnov_twosample()`") else c("", ""))
  })
  rm(rows_x, rows_y, rows)
} else {
  cat("matrixTests is not installed: the target of teststat_test_rows() is skipped\n")
}

source("bench/tests.R")
source("bench/auto-cost.R")
source("bench/one-sample.R")

# Peak memory of the test per pooled element.
s <- samples(1e7, 1e7)
peak <- peak_doubles(function() teststat_test(s$x, s$y, method = "gamma"), 2e7)
target("gamma test, p = q = 10^7: peak extra memory", sprintf("%.1f doubles", peak),
       "<= 10 per element", peak <= 10)
rm(s)

# How time grows with m (n = m), for each computation and method, up to the largest m at which
# each method still runs in seconds.
cat("\nScaling (seconds per call, n = m)\n")
ms <- c(30, 100, 300, 1000, 3000, 1e4, 3e4, 1e5, 3e5, 1e6)
methods <- list(
  expectation = list(
    literal = list(max_m = 1e4, f = function(s) literal_expectation(s$x, s$y)),
    cached = list(max_m = 1e4, f = function(s) cached_expectation(s$x, s$y)),
    reference = list(max_m = 1e6, f = function(s) teststat_expectation(s$x, s$y)),
    fast = list(max_m = 1e6, f = function(s) teststat_expectation(s$x, s$y, method = "fast"))
  ),
  variance = list(
    literal = list(max_m = 300, f = function(s) literal_variance(2L, 3L, s$x, s$y)),
    cached = list(max_m = 3000, f = function(s) cached_variance(2L, 3L, s$x, s$y)),
    reference = list(max_m = 3e4, f = function(s) teststat_variance(s$x, s$y, 2, 3)),
    fast = list(max_m = 1e6, f = function(s) teststat_variance(s$x, s$y, 2, 3, method = "fast"))
  ),
  moment3 = list(
    literal = list(max_m = 100, f = function(s) literal_moment3(2, 3, s$x, s$y)),
    cached = list(max_m = 300, f = function(s) cached_moment3(2, 3, s$x, s$y)),
    reference = list(max_m = 2000, f = function(s) teststat_moment3(s$x, s$y, 2, 3)),
    fast = list(max_m = 1e6, f = function(s) teststat_moment3(s$x, s$y, 2, 3, method = "fast"))
  )
)
scaling <- list()
for (m in ms) {
  s <- samples(m, m)
  for (computation in names(methods)) {
    todo <- Filter(function(meth) m <= meth$max_m, methods[[computation]])
    if (!length(todo)) next
    t <- compare(lapply(todo, function(meth) function() meth$f(s)), runs = 3)
    scaling[[length(scaling) + 1]] <- data.frame(computation = computation, method = names(t),
                                                 m = m, seconds = unname(t))
  }
  cat(sprintf("  m = %g done\n", m))
}
scaling <- do.call(rbind, scaling)
wide <- stats::reshape(scaling, idvar = c("computation", "m"), timevar = "method",
                       direction = "wide")
names(wide) <- sub("^seconds\\.", "", names(wide))
wide <- wide[order(wide$computation, wide$m), ]
print(wide, row.names = FALSE, digits = 3)

# log-log plot: one line per computation and method
grDevices::png(file.path(out_dir, "timings.png"), width = 900, height = 600, res = 110)
cols <- c(expectation = "#1b9e77", variance = "#d95f02", moment3 = "#7570b3")
ltys <- c(literal = 3, cached = 2, reference = 1, fast = 4)
graphics::plot(NA, xlim = range(scaling$m), ylim = range(scaling$seconds), log = "xy",
               xlab = "m (= n)", ylab = "seconds per call",
               main = "Sorvane: time against sample size")
for (computation in names(cols)) {
  for (meth in names(ltys)) {
    rows <- scaling[scaling$computation == computation & scaling$method == meth, ]
    if (nrow(rows)) graphics::lines(rows$m, rows$seconds, col = cols[[computation]], lty = ltys[[meth]],
                                    lwd = 2, type = "b", pch = 19, cex = 0.6)
  }
}
graphics::legend("topleft", c(names(cols), names(ltys)), col = c(cols, rep("grey30", 4)),
                 lty = c(1, 1, 1, ltys), lwd = 2, bty = "n", cex = 0.85)
grDevices::dev.off()

md_table <- function(df) {
  df[] <- lapply(df, function(col) if (is.numeric(col)) format(signif(col, 3)) else col)
  c(paste("|", paste(names(df), collapse = " | "), "|"),
    paste("|", paste(rep("---", ncol(df)), collapse = " | "), "|"),
    apply(df, 1, function(row) paste("|", paste(trimws(row), collapse = " | "), "|")))
}
targets <- do.call(rbind, targets)
shown <- targets$task != ""
write_result("performance", c(
  "| task | against | time relative to it |", "|---|---|---:|",
  sprintf("| %s | %s | %s |", targets$task[shown], targets$peer[shown], targets$measured[shown])))
targets <- targets[setdiff(names(targets), c("task", "peer"))]
# The accuracy and size tables, as the simulation scripts last measured them (they take far
# longer than a benchmark run), so that one report gives the targets and the tables they go with.
measured_tables <- c(
  "tail-accuracy" = "Relative error of `teststat_test()` by band of the exact p-value (tools/tail-accuracy.R)",
  "rows-accuracy" = "Relative error of `teststat_test_rows()` by band and path (tools/rows-accuracy.R)",
  "rows-size" = "Size of `teststat_test_rows()` with \"auto\" (tools/rows-size.R)",
  "size-two-samples" = "Size of the two-sample test (tools/size-table.R)",
  "size-k-samples" = "Size of the k-sample test (tools/k-sample-size-table.R)")
measured <- unlist(lapply(names(measured_tables), function(name) {
  file <- file.path("tools", "results", paste0(name, ".md"))
  if (!file.exists(file)) return(NULL)
  c(paste("###", measured_tables[[name]]), "", readLines(file), "")
}))
writeLines(c(
  "# Benchmark results", "",
  sprintf("Run on %s, %s, %s.", format(Sys.Date()), R.version.string, utils::sessionInfo()$running),
  sprintf("CPU: %s (AVX2: %s); load average before the run: %s.", cpu_model,
          if (cpu_avx2) "yes" else "no", load_before), "",
  "## Targets", "", md_table(targets), "",
  "## Seconds per call against m (n = m)", "", md_table(wide), "",
  "![timings](timings.png)", "",
  if (length(measured)) c("## Accuracy and size, from the simulation scripts", "",
                          "Copied from tools/results/ as the scripts last wrote them; not measured by this run.",
                          "", measured)
), file.path(out_dir, "results.md"))
cat(sprintf("\nWrote %s and %s\n", file.path(out_dir, "results.md"), file.path(out_dir, "timings.png")))
if (any(targets$met != "yes")) quit(status = 1)
