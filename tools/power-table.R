# Power at the 5 % level of teststat_test() (gamma method) and ks.test() on shift and scale
# alternatives for normal samples, from seeded simulations. Prints the table of the vignette.
# Run from the package's root with the package installed: Rscript tools/power-table.R
library(Sorvane)
source(file.path("tools", "results.R"))
set.seed(20261222)
reps <- 2000
cases <- data.frame(
  alternative = c("shift 0.5", "shift 0.5", "shift 1", "scale 2", "scale 2", "scale 3"),
  n = c(20, 50, 20, 20, 50, 20),
  mean = c(0.5, 0.5, 1, 0, 0, 0),
  sd = c(1, 1, 1, 2, 2, 3)
)
power <- function(case) {
  rejected <- replicate(reps, {
    x <- rnorm(case$n)
    y <- rnorm(case$n, case$mean, case$sd)
    c(teststat_test(x, y, method = "gamma")$p.value, stats::ks.test(x, y)$p.value) <= 0.05
  })
  rowMeans(rejected)
}
lines <- c("| alternative | p = q | `teststat_test()` | `ks.test()` |", "|---|---:|---:|---:|")
for (k in seq_len(nrow(cases))) {
  pw <- power(cases[k, ])
  lines <- c(lines, sprintf("| %s | %d | %.2f | %.2f |", cases$alternative[[k]], cases$n[[k]], pw[[1]], pw[[2]]))
}
write_result("power-two-samples", lines)
