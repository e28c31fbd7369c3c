# The true size of teststat_test() under the null: the share of p-values at or below 1 %, 5 %
# and 10 % over simulated pairs of standard normal samples. Prints the table of ?teststat_test.
# Run from the package's root with the package installed: Rscript tools/size-table.R
library(Sorvane)
set.seed(20261222)
reps <- 10000
cases <- data.frame(p = c(5, 8, 4, 20, 50, 20, 200), q = c(5, 8, 12, 20, 50, 80, 200))
levels <- c(0.01, 0.05, 0.10)

size <- function(p, q, method) {
  if (method == "exact" && choose(p + q, p) > 20000) return(rep(NA, length(levels)))
  pv <- vapply(seq_len(reps), function(i) {
    teststat_test(rnorm(p), rnorm(q), method = method)$p.value
  }, numeric(1))
  vapply(levels, function(a) mean(pv <= a), numeric(1))
}

rows <- lapply(seq_len(nrow(cases)), function(k) {
  p <- cases$p[[k]]
  q <- cases$q[[k]]
  c(p, q, size(p, q, "gamma"), size(p, q, "exact"))
})
fmt <- function(v) ifelse(is.na(v), "", sprintf("%.1f", 100 * v))
for (r in rows) cat("|", r[[1]], "|", r[[2]], "|", paste(fmt(r[-(1:2)]), collapse = " | "), "|\n")
