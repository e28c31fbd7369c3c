# How far the gamma p-values of "gamma" (three moments) and of "auto" (refined by the fourth
# moment where a chi-squared term fits) are from random splits on the same data: over simulated
# null pairs of samples, the rejection rates at 1, 5 and 10 % of each, the paired differences
# from 4999 random splits and the mean absolute error of the p-value where the random-split one
# is below 0.2. Prints the figures of ?teststat_test and the vignette.
# Run from the package's root with the package installed:
#   Rscript tools/refinement-accuracy.R [datasets per design] [cores]   (defaults 6000, all but one)
library(Sorvane)
library(parallel)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
reps <- if (length(args) >= 1) args[[1]] else 6000
cores <- if (length(args) >= 2) args[[2]] else max(1, detectCores() - 1)
draws <- list(normal = rnorm, exponential = rexp, lognormal = rlnorm)
designs <- list(
  list(30, 30, "normal"), list(100, 100, "normal"), list(15, 60, "normal"),
  list(1000, 1000, "normal"), list(30, 30, "exponential"), list(100, 100, "exponential"),
  list(15, 60, "exponential"), list(30, 30, "lognormal"), list(100, 100, "lognormal")
)
levels <- c(0.01, 0.05, 0.10)
pct <- function(v) paste(sprintf("%+.2f", 100 * v), collapse = " / ")
cat("| p + q | data | gamma, 4 moments | gamma − random splits | auto − random splits |",
    "mean absolute error, gamma / auto |\n")
cat("|---|---|---:|---|---|---|\n")
for (d in designs) {
  draw <- draws[[d[[3]]]]
  m <- do.call(rbind, mclapply(seq_len(reps), function(i) {
    set.seed(777000 + i)
    x <- draw(d[[1]])
    y <- draw(d[[2]])
    auto <- teststat_test(x, y)
    c(gamma = teststat_test(x, y, method = "gamma")$p.value, auto = auto$p.value,
      random = teststat_test(x, y, method = "permutation", B = 4999)$p.value,
      refined = grepl("chi-squared", auto$method))
  }, mc.cores = cores))
  difference <- function(col) {
    vapply(levels, function(a) mean((m[, col] <= a) - (m[, "random"] <= a)), 0)
  }
  small <- m[, "random"] < 0.2
  cat(sprintf("| %d + %d | %s | %.0f %% | %s | %s | %.4f / %.4f |\n", d[[1]], d[[2]], d[[3]],
              100 * mean(m[, "refined"]), pct(difference("gamma")), pct(difference("auto")),
              mean(abs(m[small, "gamma"] - m[small, "random"])),
              mean(abs(m[small, "auto"] - m[small, "random"]))))
}
cat(sprintf("\n%d data sets per design; differences in percentage points at 1 / 5 / 10 %%.\n", reps))
