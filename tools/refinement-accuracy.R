# How far the p-values of "gamma" (three moments) and of "auto" (the gamma refined by the fourth
# moment where a chi-squared term fits, random splits where none fits and they are cheap) are
# from random splits (random assignments, for k samples) on the same data: over simulated null
# data sets, the paired differences of their rejection rates at 1, 5 and 10 % from those of 4999
# random splits, and the mean absolute error of the p-value where the random-split one is below
# 0.2. Prints the figures of ?teststat_test and the vignette.
# Run from the package's root with the package installed:
#   Rscript tools/refinement-accuracy.R [datasets per design] [cores]   (defaults 6000, all but one)
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
reps <- if (length(args) >= 1) args[[1]] else 6000
cores <- if (length(args) >= 2) args[[2]] else max(1, detectCores() - 1)
draws <- list(normal = rnorm, exponential = rexp, lognormal = rlnorm)
# sizes and data; a list of two samples is the two-sample test
designs <- list(
  list(c(30, 30), "normal"), list(c(100, 100), "normal"), list(c(15, 60), "normal"),
  list(c(1000, 1000), "normal"), list(c(30, 30), "exponential"), list(c(100, 100), "exponential"),
  list(c(15, 60), "exponential"), list(c(30, 30), "lognormal"), list(c(100, 100), "lognormal"),
  list(c(20, 20, 20), "normal"), list(c(50, 50, 50), "normal"), list(c(5, 10, 30), "exponential"),
  list(c(30, 30, 30), "exponential"), list(c(8, 10, 12, 15), "normal"),
  # a small sample beside a large one on skewed data, where no chi-squared term fits
  list(c(3, 200), "exponential"), list(c(10, 1000), "exponential"), list(c(40, 400), "lognormal")
)
levels <- c(0.01, 0.05, 0.10)
errors <- c(0, 0, 0)
pct <- function(v) paste(sprintf("%+.2f", 100 * v), collapse = " / ")
lines <- c(paste("| sizes | data | four-moment law fitted; random splits | gamma - random splits |",
                 "auto - random splits | mean absolute error, gamma / auto |"),
           "|---|---|---:|---|---|---|")
for (d in designs) {
  draw <- draws[[d[[2]]]]
  m <- do.call(rbind, mclapply(seq_len(reps), function(i) {
    set.seed(777000 + i)
    samples <- lapply(d[[1]], draw)
    auto <- teststat_test(samples)
    c(gamma = teststat_test(samples, method = "gamma")$p.value, auto = auto$p.value,
      random = teststat_test(samples, method = "permutation", B = 4999)$p.value,
      refined = grepl("chi-squared", auto$method), drawn = grepl("random", auto$method))
  }, mc.cores = cores))
  difference <- function(col) {
    vapply(levels, function(a) mean((m[, col] <= a) - (m[, "random"] <= a)), 0)
  }
  standard_error <- function(col) {
    vapply(levels, function(a) stats::sd((m[, col] <= a) - (m[, "random"] <= a)) / sqrt(reps), 0)
  }
  errors <- pmax(errors, standard_error("gamma"), standard_error("auto"))
  small <- m[, "random"] < 0.2
  lines <- c(lines, sprintf("| %s | %s | %.0f %%; %.0f %% | %s | %s | %.4f / %.4f |",
              paste(d[[1]], collapse = " + "), d[[2]],
              100 * mean(m[, "refined"]), 100 * mean(m[, "drawn"]), pct(difference("gamma")), pct(difference("auto")),
              mean(abs(m[small, "gamma"] - m[small, "random"])),
              mean(abs(m[small, "auto"] - m[small, "random"]))))
}
write_result("refinement-accuracy", lines)
cat(sprintf(paste("\n%d data sets per design; differences in percentage points at 1 / 5 / 10 %%,",
                  "with standard errors of at most %s.\n"),
            reps, paste(sprintf("%.2f", 100 * errors), collapse = " / ")))
