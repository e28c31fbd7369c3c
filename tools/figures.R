# The vignettes' figures, drawn from results stored in tools/results/:
# - calibration.png (vignette "validation"): the share of null p-values of the default test at
#   or below each level, against the level, for four designs (tools/results/calibration.csv);
# - null-law.png (vignette "getting-started"): the statistic over splits of the vignette's
#   first example against the law that the default fits, body and upper tail
#   (tools/results/null-law.csv).
# Run from the package's root with the package installed:
#   Rscript tools/figures.R                draw the figures from the stored results
#   Rscript tools/figures.R --recompute    simulate first (several minutes on all cores)
library(Sorvane)
library(parallel)
args <- commandArgs(trailingOnly = TRUE)
recompute <- "--recompute" %in% args
cores <- max(1, detectCores() - 1)
results <- file.path("tools", "results")
ns <- asNamespace("Sorvane")

# --- calibration: 20000 seeded null data sets per design ---------------------------------------
calibration_file <- file.path(results, "calibration.csv")
if (recompute || !file.exists(calibration_file)) {
  designs <- list(
    "normal, 30 + 30" = function() list(rnorm(30), rnorm(30)),
    "exponential, 15 + 60" = function() list(rexp(15), rexp(60)),
    "Poisson(2), 30 + 30" = function() list(rpois(30, 2), rpois(30, 2)),
    "lognormal, 3 + 200" = function() list(rlnorm(3), rlnorm(200))
  )
  levels <- 10^seq(-3, 0, length.out = 61)
  rows <- lapply(seq_along(designs), function(d) {
    p <- unlist(mclapply(seq_len(20000), function(i) {
      set.seed(2026122500 + 1e5 * d + i)
      samples <- designs[[d]]()
      teststat_test(samples[[1]], samples[[2]])$p.value
    }, mc.cores = cores))
    data.frame(design = names(designs)[[d]], level = levels,
               share = vapply(levels, function(a) mean(p <= a), 0))
  })
  utils::write.csv(do.call(rbind, rows), calibration_file, row.names = FALSE)
}
calibration <- utils::read.csv(calibration_file)
grDevices::png(file.path("vignettes", "calibration.png"), width = 1500, height = 1200, res = 220)
designs <- unique(calibration$design)
colours <- c("black", "firebrick", "steelblue", "darkgreen")
plot(NULL, xlim = c(1e-3, 1), ylim = c(5e-4, 1), log = "xy", xlab = "level",
     ylab = "share of null p-values at or below the level",
     main = "Null p-values of the default test")
abline(0, 1, col = "grey60", lty = 2)
for (d in seq_along(designs)) {
  rows <- calibration$design == designs[[d]] & calibration$share > 0
  lines(calibration$level[rows], calibration$share[rows], col = colours[[d]], lwd = 2)
}
legend("topleft", designs, col = colours, lwd = 2, bty = "n")
invisible(grDevices::dev.off())

# --- the law of the default against the statistic over splits ----------------------------------
law_file <- file.path(results, "null-law.csv")
if (recompute || !file.exists(law_file)) {
  # the first example of the vignette "getting-started"
  set.seed(7)
  a <- rnorm(40)
  b <- rnorm(30, mean = 0.6)
  pooled <- c(a, b)
  # 10^6 random splits, by blocks of indicator columns
  set.seed(8)
  splits <- unlist(lapply(seq_len(100), function(block) {
    chosen <- replicate(1e4, sample.int(length(pooled), length(a)))
    vapply(seq_len(ncol(chosen)), function(j) {
      teststat_statistic(pooled[chosen[, j]], pooled[-chosen[, j]])
    }, 0)
  }))
  sums <- ns$pooled_pass(a, b)
  m <- sums$permutation
  fourth <- ns$split_fourth_moment(a, b)
  grid <- seq(0, quantile(splits, 0.99999), length.out = 200)
  law <- vapply(grid / sums$scale, function(t) {
    .Call(ns$`_Sorvane_ChisqGammaUpperTail`, t, m[["mean"]], m[["variance"]], m[["third"]],
          fourth, 1)
  }, 0)
  splits_tail <- vapply(grid, function(t) mean(splits >= t), 0)
  observed <- teststat_statistic(a, b)
  utils::write.csv(data.frame(t = grid, splits = splits_tail, law = law, observed = observed),
                   law_file, row.names = FALSE)
}
law <- utils::read.csv(law_file)
grDevices::png(file.path("vignettes", "null-law.png"), width = 1800, height = 900, res = 220)
graphics::par(mfrow = c(1, 2), mar = c(4.2, 4.2, 2.5, 1))
plot(law$t, law$splits, type = "l", lwd = 2, col = "grey40", xlab = "t",
     ylab = "P(T >= t) over splits", main = "Body")
lines(law$t, law$law, col = "firebrick", lwd = 2, lty = 2)
abline(v = law$observed[[1]], lty = 3)
legend("topright", c("10^6 random splits", "law of the default"), col = c("grey40", "firebrick"),
       lwd = 2, lty = c(1, 2), bty = "n")
shown <- law$splits > 0
plot(law$t[shown], law$splits[shown], type = "l", lwd = 2, col = "grey40", log = "y",
     ylim = range(c(law$splits[shown], law$law[shown])), xlab = "t",
     ylab = "P(T >= t), log scale", main = "Upper tail")
lines(law$t, law$law, col = "firebrick", lwd = 2, lty = 2)
abline(v = law$observed[[1]], lty = 3)
invisible(grDevices::dev.off())
