# What "auto" costs on the data users run: shifted samples whose p-values fall in every band,
# beside null data, against the peer test's loop on the same data; each design at one thread
# and at the default count (options(sorvane.threads) unset), and the slowest single call of the
# designs of at most 1000 values. Sourced by bench/run.R, whose target(), ratio() and compare()
# it uses.

# Seconds of each call of `calls` (a list of functions), one after another.
call_seconds <- function(calls) {
  vapply(calls, function(f) {
    start <- now()
    f()
    now() - start
  }, 0)
}

# The loop of `calls` against that of `peers`, on `threads` (NULL: the default count).
loop_ratio <- function(calls, peers, threads, runs = 3) {
  on_threads(threads, {
    t <- compare(list(auto = function() for (f in calls) f(), peer = function() for (f in peers) f()),
                 runs = runs)
  })
  c(auto = t[["auto"]], ratio = t[["auto"]] / t[["peer"]])
}

# The p-values of a design by band, for the detail of its target.
bands <- function(p) {
  counts <- table(cut(p, c(0, 1e-8, 1e-4, 1e-2, 1), right = FALSE))
  paste(sprintf("%s: %d", c("< 1e-8", "[1e-8, 1e-4)", "[1e-4, 1e-2)", ">= 1e-2"), counts),
        collapse = ", ")
}

# Each design: the default tests, the peer's calls on the same data and the goal of the ratio.
# A design whose tests have at most 1000 values counts towards the slowest single call.
auto_designs <- list()
add_design <- function(name, tests, peers, goal, small) {
  auto_designs[[name]] <<- list(tests = tests, peers = peers, goal = goal, small = small)
}

set.seed(40)
pairs <- replicate(500, list(stats::rexp(300), stats::rexp(300, 1.1)), simplify = FALSE)
add_design("500 tests of 300 + 300 exponential, rates 1 and 1.1 / ks.test() loop",
           lapply(pairs, function(s) function() teststat_test(s[[1]], s[[2]])),
           lapply(pairs, function(s) function() stats::ks.test(s[[1]], s[[2]], exact = FALSE)),
           0.5, TRUE)

pairs <- replicate(2000, list(stats::rnorm(30), stats::rnorm(30, 0.3)), simplify = FALSE)
add_design("2000 tests of 30 + 30 normal, shift 0.3 sd / ks.test() loop",
           lapply(pairs, function(s) function() teststat_test(s[[1]], s[[2]])),
           lapply(pairs, function(s) function() stats::ks.test(s[[1]], s[[2]], exact = FALSE)),
           0.5, TRUE)

# rounded to one decimal, with a shift that puts p near 1e-9
rx <- round(stats::rnorm(2e5), 1)
ry <- round(stats::rnorm(2e5, 0.02), 1)
add_design("2e5 + 2e5 normal rounded to 0.1, shift 0.02 sd / ks.test()",
           list(function() teststat_test(rx, ry)),
           list(function() suppressWarnings(stats::ks.test(rx, ry, exact = FALSE))), 3, FALSE)

triples <- replicate(300, list(stats::rnorm(10), stats::rnorm(10), stats::rnorm(10, 0.3)),
                     simplify = FALSE)
add_design("300 tests of 3 samples of 10, one shifted 0.3 sd / kruskal.test() loop",
           lapply(triples, function(s) function() teststat_test(s)),
           lapply(triples, function(s) function() stats::kruskal.test(s)), 3, TRUE)

values <- stats::rnorm(1e5)
groups <- factor(rep(seq_len(1e4), each = 10))
add_design("1e4 groups of 10 / kruskal.test()",
           list(function() teststat_test(values ~ groups)),
           list(function() stats::kruskal.test(values, groups)), 1, FALSE)

slowest <- c(seconds = 0, design = NA)
for (name in names(auto_designs)) {
  d <- auto_designs[[name]]
  one <- loop_ratio(d$tests, d$peers, 1L)
  default <- loop_ratio(d$tests, d$peers, NULL)
  p <- on_threads(NULL, vapply(d$tests, function(f) f()$p.value, 0))
  for (threads in list(1L, NULL)) {
    r <- if (is.null(threads)) default else one
    target(sprintf("%s, %s", name, if (is.null(threads)) "default threads" else "1 thread"),
           ratio(r[["ratio"]]), sprintf("<= %gx", d$goal), r[["ratio"]] <= d$goal,
           sprintf("(%.3f s; p-values %s)", r[["auto"]], bands(p)))
  }
  target(sprintf("%s: default threads / 1 thread", name), ratio(default[["auto"]] / one[["auto"]]),
         "<= 1.05x", default[["auto"]] / one[["auto"]] <= 1.05)
  if (d$small) {
    seconds <- on_threads(NULL, call_seconds(d$tests))
    if (max(seconds) > slowest[["seconds"]]) slowest <- c(seconds = max(seconds), design = name)
  }
}
target("slowest single default test of the designs above with at most 1000 values",
       sprintf("%.1f ms", 1000 * as.numeric(slowest[["seconds"]])), "<= 20 ms",
       as.numeric(slowest[["seconds"]]) <= 0.02, sprintf("(%s)", slowest[["design"]]))
t <- compare(list(auto = auto_designs[[5]]$tests[[1]],
                  gamma = function() teststat_test(values ~ groups, method = "gamma")), runs = 3)
target("1e4 groups of 10: auto / gamma (auto takes the gamma's answer)",
       ratio(t[["auto"]] / t[["gamma"]]), "<= 1.3x", t[["auto"]] / t[["gamma"]] <= 1.3)

# Rows: shifted rows among null ones against the row KS test, on 4 threads; and many rows on 4
# threads against 1.
if (requireNamespace("matrixTests", quietly = TRUE)) {
  set.seed(41)
  rows_x <- matrix(stats::rexp(2000 * 15), 2000)
  rows_y <- matrix(stats::rexp(2000 * 60), 2000)
  shifted <- seq(1, 2000, by = 10)
  rows_y[shifted, ] <- rows_y[shifted, ] + 0.5
  t <- on_threads(4L, compare(list(
    auto = function() teststat_test_rows(rows_x, rows_y),
    ks = function() matrixTests::row_kolmogorovsmirnov_twosample(rows_x, rows_y)), runs = 3))
  target("rows 2000 x (15 + 60) exponential, 10 % shifted, 4 threads: time / matrixTests row KS",
         ratio(t[["auto"]] / t[["ks"]]), "<= 0.15x", t[["auto"]] / t[["ks"]] <= 0.15,
         sprintf("(%.3f s)", t[["auto"]]))
  rm(rows_x, rows_y)
} else {
  cat("matrixTests is not installed: the target of shifted rows is skipped\n")
}
set.seed(42)
rows_x <- matrix(stats::rnorm(20000 * 50), 20000)
rows_y <- matrix(stats::rnorm(20000 * 50, 0.1), 20000)
one <- on_threads(1L, compare(list(auto = function() teststat_test_rows(rows_x, rows_y)), runs = 3))
four <- on_threads(4L, compare(list(auto = function() teststat_test_rows(rows_x, rows_y)), runs = 3))
target("rows 20000 x (50 + 50), auto: 4 threads / 1 thread", ratio(four[["auto"]] / one[["auto"]]),
       "<= 0.35x", four[["auto"]] / one[["auto"]] <= 0.35,
       sprintf("(%.3f s against %.3f s)", four[["auto"]], one[["auto"]]))
rm(pairs, rx, ry, triples, values, groups, rows_x, rows_y, auto_designs)
