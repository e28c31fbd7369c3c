# The cost of the tail methods where "auto" is slow today: two samples of 1e5 Poisson or binary
# counts (T depends on the 2 x K table of counts alone), and the k-sample tail count on small
# designs. For each: the seconds of one call, the p-value or estimate and its relative standard
# error; the current "auto" is timed once on the Poisson design. Prints the table and stores it
# in tools/results/tail-cost.md. Run from the package's root with the package installed:
#   Rscript tools/tail-cost.R
library(Sorvane)
source(file.path("tools", "results.R"))
ns <- asNamespace("Sorvane")
seconds <- function(expr) system.time(expr)[[3]]

lines <- c("| data | method | seconds | p | relative SE | draws or nodes |", "|---|---|---:|---:|---:|---:|")
row <- function(data, method, time, p, se, work) {
  sprintf("| %s | %s | %.3f | %.3g | %s | %.4g |", data, method, time, p,
          if (is.na(se)) "-" else sprintf("%.3f", se), work)
}
set.seed(1)
x <- rpois(1e5, 3)
y <- rpois(1e5, 3)
set.seed(2)
time <- seconds(auto <- teststat_test(x, y))
lines <- c(lines, row("Poisson(3) 1e5 + 1e5, no shift", "auto today (9999 random splits)", time,
                      auto$p.value, auto$p.value.se / auto$p.value, 9999))
for (shift in c(0, 0.01, 0.02, 0.03, 0.05)) {
  set.seed(1)
  x <- rpois(1e5, 3 + shift)
  y <- rpois(1e5, 3)
  data <- sprintf("Poisson(3) 1e5 + 1e5, shift %g", shift)
  set.seed(2)
  time <- seconds(e <- ns$exchange_tail_estimate(x, y, 2^26, 0.03, 1e4))
  lines <- c(lines, row(data, "exchange estimate, 2^26 cells", time, e$p, e$relative_se, e$draws))
  time <- seconds(g <- teststat_test(x, y, method = "gamma"))
  lines <- c(lines, row(data, "gamma", time, g$p.value, NA, 0))
}
set.seed(1)
x <- rbinom(1e5, 1, 0.3)
y <- rbinom(1e5, 1, 0.3)
time <- seconds(counted <- ns$tail_split_count(x, y, 2^19))
lines <- c(lines, row("binary 1e5 + 1e5", "exact tail count", time,
                      exp(counted$log_count - lchoose(2e5, 1e5)), NA, counted$nodes))
set.seed(2)
time <- seconds(e <- ns$exchange_tail_estimate(x, y, 2^26, 0.03, 1e4))
lines <- c(lines, row("binary 1e5 + 1e5", "exchange estimate, 2^26 cells", time, e$p,
                      e$relative_se, e$draws))
# the k-sample count: 20 seeded data sets per design and shift of the last sample
for (design in list(c(10L, 10L, 10L), c(8L, 8L, 20L), c(5L, 5L, 5L, 5L))) {
  for (shift in c(2, 4, 6)) {
    times <- numeric(0)
    finished <- 0
    nodes <- numeric(0)
    for (s in 1:20) {
      set.seed(s)
      v <- rnorm(sum(design)) + rep(c(rep(0, length(design) - 1), shift), design)
      times <- c(times, seconds(r <- ns$k_sample_tail_count(v, design, 2^22)))
      finished <- finished + r$finished
      nodes <- c(nodes, r$nodes)
    }
    lines <- c(lines, sprintf("| %s normal, last shifted by %g (20 data sets) | k-sample tail count, 2^22 | %.3f median | finished %d of 20 | - | %.4g median |",
                              paste(design, collapse = " + "), shift, stats::median(times), finished,
                              stats::median(nodes)))
  }
}
write_result("tail-cost", lines)
