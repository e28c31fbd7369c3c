# Relative difference of the reference expectation (single-precision running sum, by definition)
# from the double-precision one of method = "fast", for normal samples and ascending grids.
# Prints the table in ?teststat_expectation. Run from the package's root: Rscript tools/expectation-precision.R
library(Sorvane)
set.seed(20261222)
for (n in c(1e3, 1e4, 1e5, 1e6, 1e7)) {
  x <- rnorm(n)
  y <- sort(rnorm(n))
  ref <- teststat_expectation(x, y)
  fast <- teststat_expectation(x, y, method = "fast")
  cat(sprintf("| 10^%d | %.1e |\n", log10(n), (ref - fast) / fast))
}
