# Power at the 5 % level of the k-sample teststat_test() (its default, "auto") and
# kruskal.test() on shift and scale alternatives: three normal samples of equal size, the
# third shifted or scaled. Seeded simulations; prints the k-sample power table of the vignette.
# Run from the package's root with the package installed:
#   Rscript tools/k-sample-power.R [replicates] [cores]   (defaults 2000 and all cores but one)
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
reps <- if (length(args) >= 1) args[[1]] else 2000
cores <- if (length(args) >= 2) args[[2]] else max(1, detectCores() - 1)
cases <- data.frame(
  alternative = c("none", "shift 0.5", "shift 1", "shift 1", "scale 2", "scale 2", "scale 3"),
  n = c(20, 20, 10, 20, 20, 50, 20),
  mean = c(0, 0.5, 1, 1, 0, 0, 0),
  sd = c(1, 1, 1, 1, 2, 2, 3)
)
power <- function(k) {
  case <- cases[k, ]
  rejected <- mclapply(seq_len(reps), function(i) {
    set.seed(1e5 * k + i)
    samples <- list(rnorm(case$n), rnorm(case$n), rnorm(case$n, case$mean, case$sd))
    c(teststat_test(samples)$p.value, stats::kruskal.test(samples)$p.value) <= 0.05
  }, mc.cores = cores)
  rowMeans(do.call(cbind, rejected))
}
lines <- c("| alternative (third sample) | sizes | `teststat_test()` | `kruskal.test()` |", "|---|---|---:|---:|")
for (k in seq_len(nrow(cases))) {
  pw <- power(k)
  lines <- c(lines, sprintf("| %s | %d + %d + %d | %.3f | %.3f |", cases$alternative[[k]], cases$n[[k]],
              cases$n[[k]], cases$n[[k]], pw[[1]], pw[[2]]))
}
write_result("power-k-samples", lines)
cat(sprintf("\n%d replicates per row; standard error at most %.3f.\n", reps, 0.5 / sqrt(reps)))
