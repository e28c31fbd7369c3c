# Times of the k-sample test against energy::eqdist.etest() (R = 9999 replicates, its only way
# to a p-value), on normal samples of equal sizes: our default ("auto"), the gamma method and
# 9999 random assignments. Medians of interleaved runs, as in bench/run.R; a report without
# goals. Writes bench/k-samples.md.
#
# Usage: Rscript bench/k-samples.R [output directory]   (make bench)
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[[1]] else "bench"
suppressPackageStartupMessages(library(Sorvane))
if (!requireNamespace("energy", quietly = TRUE)) {
  cat("energy is not installed: the k-sample times are skipped\n")
  quit(status = 0)
}

source("bench/timing.R")

designs <- list(c(10, 10, 10), c(50, 50, 50), c(300, 300, 300), c(8, 10, 12, 15),
                c(1000, 1000, 1000))
rows <- lapply(designs, function(sizes) {
  set.seed(sum(sizes))
  samples <- lapply(sizes, stats::rnorm)
  pooled <- unlist(samples)
  fns <- list(
    auto = function() teststat_test(samples),
    gamma = function() teststat_test(samples, method = "gamma"),
    permutation = function() teststat_test(samples, method = "permutation", B = 9999),
    energy = function() energy::eqdist.etest(pooled, sizes, R = 9999)
  )
  # energy at the largest size takes a minute or more a call: timed once
  t <- compare(fns, runs = if (sum(sizes) > 1000) 1 else 5)
  auto <- sub(".*\\((.*)\\)$", "\\1", teststat_test(samples)$method)
  data.frame(sizes = paste(sizes, collapse = " + "), auto = auto,
             auto_ms = 1e3 * t[["auto"]], gamma_ms = 1e3 * t[["gamma"]],
             permutation_ms = 1e3 * t[["permutation"]], energy_ms = 1e3 * t[["energy"]],
             energy_over_gamma = t[["energy"]] / t[["gamma"]])
})
table <- do.call(rbind, rows)
print(table, digits = 3, row.names = FALSE)
fmt <- function(v) formatC(v, format = "fg", digits = 3, big.mark = ",")
lines <- c("# k-sample times", "",
  sprintf("Run on %s, %s. Milliseconds per call (medians of 5 interleaved runs; one run at 3000 values).",
          format(Sys.Date()), R.version.string), "",
  "| sizes | \"auto\" took | auto | gamma | 9999 random assignments | energy::eqdist.etest(R = 9999) | energy / gamma |",
  "|---|---|---:|---:|---:|---:|---:|",
  sprintf("| %s | %s | %s | %s | %s | %s | %sx |", table$sizes, table$auto, fmt(table$auto_ms),
          fmt(table$gamma_ms), fmt(table$permutation_ms), fmt(table$energy_ms),
          fmt(table$energy_over_gamma)))
writeLines(lines, file.path(out_dir, "k-samples.md"))
cat(sprintf("Wrote %s\n", file.path(out_dir, "k-samples.md")))
