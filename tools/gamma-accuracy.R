# The accuracy of the gamma method against long runs of random splits: over simulated pairs of
# samples (sizes 15 to 100, normal, exponential, lognormal or Cauchy, shifted by 0, 0.3 or 0.6 so
# that small p-values occur), the absolute error of the gamma p-value from the moments over all
# splits, of the gamma p-value of "auto" (refined by the fourth moment where a chi-squared term
# fits it) and of one from the resampling moments (the package's 0.2.0), against B = 99,999
# random splits, over all datasets and over those where "auto" takes the gamma method (where no
# gap carries much of the variance over splits alone). Prints the figures of ?teststat_test and
# the vignette.
# Run from the package's root with the package installed:
#   Rscript tools/gamma-accuracy.R [datasets] [cores]   (defaults 300 and all cores but one)
library(Sorvane)
library(parallel)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
datasets <- if (length(args) >= 1) args[[1]] else 300
cores <- if (length(args) >= 2) args[[2]] else max(1, detectCores() - 1)
draws <- list(normal = rnorm, exponential = rexp, lognormal = rlnorm, Cauchy = rcauchy)
ns <- asNamespace("Sorvane")
# the R versions of the p-value laws
source(file.path("tests", "testthat", "helper-laws.R"))

runs <- mclapply(seq_len(datasets), function(i) {
  set.seed(20261224 + i)
  p <- sample(15:100, 1)
  q <- sample(15:100, 1)
  draw <- draws[[sample(length(draws), 1)]]
  x <- draw(p) + sample(c(0, 0.3, 0.6), 1)
  y <- draw(q)
  reference <- teststat_test(x, y, method = "permutation", B = 99999)$p.value
  gamma <- teststat_test(x, y, method = "gamma")$p.value
  auto <- teststat_test(x, y)
  sums <- ns$pooled_pass(x, y)
  m <- sums$resampling
  resampling <- pearson3_upper_tail(sums$statistic, m[["mean"]], m[["variance"]], m[["third"]])
  c(reference = reference, gamma = gamma, resampling = resampling,
    auto_gamma = !ns$gamma_unreliable(sums),
    refined = if (grepl("gamma", auto$method)) auto$p.value else gamma)
}, mc.cores = cores)
m <- do.call(rbind, runs)
saveRDS(m, "gamma-accuracy.rds")
report <- function(rows, label) {
  if (!sum(rows)) return(invisible())
  error <- function(col) mean(abs(m[rows, col] - m[rows, "reference"]))
  cat(sprintf("| %s | %d | %.4f | %.4f | %.4f |\n", label, sum(rows), error("gamma"),
              error("refined"), error("resampling")))
}
cat("| datasets | count | mean absolute error, gamma | gamma of \"auto\" (four moments where they fit) |",
    "resampling moments (0.2.0) |\n")
cat("|---|---:|---:|---:|---:|\n")
near_01 <- m[, "reference"] >= 0.005 & m[, "reference"] <= 0.02
near_05 <- m[, "reference"] >= 0.03 & m[, "reference"] <= 0.07
auto <- m[, "auto_gamma"] == 1
report(rep(TRUE, nrow(m)), "all")
report(near_01, "all, reference p in [0.005, 0.02]")
report(near_05, "all, reference p in [0.03, 0.07]")
report(auto, "where \"auto\" takes the gamma method")
report(auto & near_01, "those, reference p in [0.005, 0.02]")
report(auto & near_05, "those, reference p in [0.03, 0.07]")
disagree <- function(col, rows) mean((m[rows, col] <= 0.05) != (m[rows, "reference"] <= 0.05))
everything <- rep(TRUE, nrow(m))
cat(sprintf(paste("\n5 %% decisions that disagree with the reference: %.1f %% of all datasets",
                  "(resampling moments: %.1f %%), %.1f %% where \"auto\" takes the gamma method (%.1f %%;",
                  "with its fourth moment %.1f %%)\n"),
            100 * disagree("gamma", everything), 100 * disagree("resampling", everything),
            100 * disagree("gamma", auto), 100 * disagree("resampling", auto),
            100 * disagree("refined", auto)))
