# The rounding of the k-sample statistic of one assignment on hard designs: the largest relative
# error of S_j over the gaps and the relative error of sum_j d_j S_j, for the package's exact
# O(1) update per gap ("pkg"), 0.5.0's sum over the samples at each gap ("old"), and three
# O(1) updates in floating point, S_j = S_(j-1) - N + N (N + 2 e_g) / n_g: plain ("naive"),
# Neumaier-compensated ("comp") and recomputed by the sum over the samples every 1024 gaps
# ("periodic"). "pkg_vs_old" compares the package's AssignmentGapSum() with the old terms summed
# in the same order. Takes about a minute; writes bench/k-sample-rounding.md.
#
# Usage: Rscript bench/k-sample-rounding.R   (from the package root)
Sys.setenv(PKG_CPPFLAGS = paste0("-I", normalizePath("src")))
Rcpp::sourceCpp("bench/k-sample-rounding.cpp", cacheDir = tempfile())
set.seed(30)
run <- function(name, sizes, order = "random", gaps = "unif", reference = TRUE, period = 1024) {
  n <- sum(sizes)
  labels <- rep(seq_along(sizes) - 1L, sizes)
  labels <- switch(order, random = sample(labels), sorted = labels,
                   shifted = labels[order(rep(seq_along(sizes), sizes) + rnorm(n, sd = 3))])
  d <- switch(gaps, unif = runif(n - 1), exp = rexp(n - 1) * 1e-3,
              top = c(rep(0, n - 2), 1), ties = ifelse(runif(n - 1) < 0.01, 1, 0),
              tail = c(rep(0, floor(0.99 * (n - 1))), runif(n - 1 - floor(0.99 * (n - 1)))))
  r <- Rounding(d, as.integer(labels), as.integer(sizes), reference, period)
  data.frame(design = name, N = n, k = length(sizes), order = order, gaps = gaps,
             path = if (r$fractions) "fraction" else "lcm",
             gap_pkg = r$gap[1], gap_old = r$gap[2], gap_naive = r$gap[3], gap_comp = r$gap[4],
             gap_periodic = r$gap[5],
             tot_pkg = r$total[1], tot_old = r$total[2], tot_naive = r$total[3], tot_comp = r$total[4],
             tot_periodic = r$total[5], pkg_vs_old = r$package_vs_old)
}
rows <- list(
  run("3 x 300", rep(300, 3)),
  run("1e4 x 10", rep(10, 1e4)),
  run("1e4 x 10 shifted", rep(10, 1e4), "shifted"),
  run("335 x 5", rep(5, 335)),
  run("singletons + 2 x 1e5", c(rep(1, 100), 1e5, 1e5)),
  run("singletons + 2 x 1e5, top gap", c(rep(1, 100), 1e5, 1e5), gaps = "top"),
  run("1, 1e5, 3", c(1, 1e5, 3), gaps = "tail"),
  run("primes", c(99991, 99989, 7, 1)),
  run("primes, ties", c(99991, 99989, 7, 1), gaps = "ties"),
  run("primes, sorted", c(99991, 99989, 7, 1), "sorted"),
  run("2 x 5e4 + 1 (e = 1)", c(50000, 50001), "shifted", gaps = "tail"),
  run("200 mixed sizes", sample(1:1000, 200, replace = TRUE)),
  run("3 x 3.3e6", rep(3333333, 3)),
  run("10 x 1e6", rep(1e6, 10), "shifted"),
  run("1e6 x 10", rep(10, 1e6), reference = FALSE),
  run("1e6 x 10 shifted", rep(10L, 1e6), "shifted", reference = FALSE)
)
table <- do.call(rbind, rows)
# without a reference for unequal sizes, the old sum is not formed for a million samples
table$gap_old[table$k > 1e5] <- NA
fmt <- function(v) ifelse(is.na(v), "-", formatC(v, format = "e", digits = 1))
numbers <- names(table)[-(1:6)]
lines <- c("# Rounding of the k-sample statistic", "",
  sprintf("Run on %s by bench/k-sample-rounding.R. Relative errors against a long double reference.",
          format(Sys.Date())), "",
  paste0("| ", paste(names(table), collapse = " | "), " |"),
  paste0("|", paste(rep("---", ncol(table)), collapse = "|"), "|"),
  apply(cbind(table[1:6], lapply(table[numbers], fmt)), 1,
        function(row) paste0("| ", paste(trimws(row), collapse = " | "), " |")))
writeLines(lines, "bench/k-sample-rounding.md")
cat(lines, sep = "\n")
