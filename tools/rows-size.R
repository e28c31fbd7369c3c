# The true size of teststat_test_rows() with "auto" under the null: the share of rows whose
# p-value is at or below 1 %, 5 % and 10 % over rows of two samples from one distribution, and the
# share of rows by the path they took. The rows of a design are one call, seeded, so the table
# is the same on any machine. Prints the table and stores it in tools/results/rows-size.md for
# the vignette "validation".
# Run from the package's root with the package installed:
#   Rscript tools/rows-size.R [rows]   (default 20000)
library(Sorvane)
source(file.path("tools", "results.R"))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
rows <- if (length(args) >= 1) args[[1]] else 20000
levels <- c(0.01, 0.05, 0.10)
designs <- list(
  list(p = 12, q = 10, data = "normal", draw = rnorm),
  list(p = 14, q = 14, data = "normal", draw = rnorm),
  list(p = 15, q = 60, data = "exponential", draw = rexp),
  list(p = 8, q = 100, data = "exponential", draw = rexp),
  list(p = 20, q = 40, data = "lognormal", draw = rlnorm),
  list(p = 13, q = 11, data = "Cauchy", draw = rcauchy),
  list(p = 12, q = 12, data = "normal rounded to 0.1", draw = function(k) round(rnorm(k), 1))
)
pct <- function(v) sprintf("%.2f", 100 * v)
lines <- c("| p + q | data | rows | 1 % | 5 % | 10 % | paths; fitted laws; tail count; importance; random splits | seconds |",
           "|---|---|---:|---:|---:|---:|---|---:|")
for (i in seq_along(designs)) {
  d <- designs[[i]]
  set.seed(7000 + i)
  x <- matrix(d$draw(rows * d$p), rows)
  y <- matrix(d$draw(rows * d$q), rows)
  seconds <- system.time(r <- teststat_test_rows(x, y, seed = i))[[3]]
  share <- function(methods) pct(mean(r$method %in% methods))
  lines <- c(lines, sprintf("| %d + %d | %s | %d | %s | %s | %s | %s; %s; %s; %s; %s %% | %.2f |",
                            d$p, d$q, d$data, rows,
                            pct(mean(r$p.value <= levels[[1]])), pct(mean(r$p.value <= levels[[2]])),
                            pct(mean(r$p.value <= levels[[3]])), share("paths"),
                            share(c("gamma", "chisq-gamma")), share("tail"), share("importance"),
                            share("permutation"), seconds))
}
write_result("rows-size", lines)
cat(sprintf("\nStandard errors of the sizes at 1 / 5 / 10 %%: %s / %s / %s points.\n",
            pct(sqrt(0.01 * 0.99 / rows)), pct(sqrt(0.05 * 0.95 / rows)), pct(sqrt(0.1 * 0.9 / rows))))
