# The relative error of the p-values of teststat_test() in the tail, by band of the exact p-value
# and by the path that "auto" took, against exact p-values: the enumeration of all splits where
# the pooled sample has at most 30 values and few enough splits, else the exact tail count with a
# large budget (data sets where it does not finish are left out and counted). Shifted samples of
# several designs, seeded; prints the table and stores it in tools/results/tail-accuracy.md for
# the vignette "validation".
#
# Beyond those designs (the table of "auto" keeps to them), a second set where the count
# seldom finishes: 10 + 1000 exponential, 40 + 400 lognormal, 8 + 120 lognormal, 30 + 31 and
# 60 + 60 normal, 25 + 25 and 50 + 150 Poisson counts, 20 + 27 normal rounded to 0.1. On every
# data set of both sets it measures the estimate by importance sampling over exchanges
# (exchange_tail_estimate(), budget 2^26 cells, target relative standard error 3 %) and the
# k-sample count is left to its tests. Where no exact p-value exists the reference is a long
# run of the same estimator with another seed (target 0.5 %, budget 2^30 cells), which checks
# its stated error but not its bias (the bias is measured where p is exact); the table
# tools/results/tail-estimators.md gives both, by band and by oracle.
# Run from the package's root with the package installed:
#   Rscript tools/tail-accuracy.R [seeds] [cores]   (defaults 6 and 1)
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
ns <- asNamespace("Sorvane")
# the R versions of the p-value laws
source(file.path("tests", "testthat", "helper-laws.R"))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
seeds <- if (length(args) >= 1) args[[1]] else 6
cores <- if (length(args) >= 2) args[[2]] else 1
truth_budget <- 2e8

designs <- list(
  list(name = "12 + 16 normal", p = 12, q = 16, draw = rnorm, shifts = c(0.8, 1.2, 1.6, 2, 2.5)),
  list(name = "14 + 14 normal", p = 14, q = 14, draw = rnorm, shifts = c(0.8, 1.2, 1.6, 2, 2.5)),
  list(name = "30 + 30 normal", p = 30, q = 30, draw = rnorm, shifts = c(1.8, 2.2, 2.6, 3, 4, 5)),
  list(name = "30 + 30 lognormal", p = 30, q = 30, draw = rlnorm, shifts = c(1, 2, 3, 4, 6)),
  list(name = "3 + 200 exponential", p = 3, q = 200, draw = rexp, shifts = c(1, 2, 3, 4, 6, 8)),
  list(name = "15 + 60 exponential", p = 15, q = 60, draw = rexp, shifts = c(1.5, 2, 3, 4)),
  list(name = "12 + 10 normal", p = 12, q = 10, draw = rnorm, shifts = c(1, 1.5, 2, 2.5, 3))
)

extended <- list(
  list(name = "10 + 1000 exponential", p = 10, q = 1000, draw = rexp, shifts = c(0.5, 1, 1.5, 2, 3)),
  list(name = "40 + 400 lognormal", p = 40, q = 400, draw = rlnorm, shifts = c(0.3, 0.6, 1, 1.5)),
  list(name = "8 + 120 lognormal", p = 8, q = 120, draw = rlnorm, shifts = c(1, 2, 3)),
  list(name = "30 + 31 normal", p = 30, q = 31, draw = rnorm, shifts = c(0.8, 1.2, 1.8, 2.5)),
  list(name = "60 + 60 normal", p = 60, q = 60, draw = rnorm, shifts = c(0.6, 0.9, 1.2, 1.6)),
  list(name = "25 + 25 Poisson", p = 25, q = 25, draw = function(k) rpois(k, 3), shifts = c(1, 2, 3)),
  list(name = "50 + 150 Poisson", p = 50, q = 150, draw = function(k) rpois(k, 2), shifts = c(1, 2)),
  list(name = "20 + 27 rounded normal", p = 20, q = 27, draw = function(k) round(rnorm(k), 1),
       shifts = c(0.8, 1.4, 2))
)
original_designs <- length(designs)
designs <- c(designs, extended)
exchange_budget <- 2^26
exchange_target <- 0.03

exact_p <- function(x, y) {
  n <- length(x) + length(y)
  if (n <= 30 && choose(n, length(x)) <= 5e7) {
    count <- .Call(ns$`_Sorvane_ExactSplitCount`, x, y)
    return(c(log(count) - lchoose(n, length(x)), 1))
  }
  counted <- ns$tail_split_count(x, y, truth_budget)
  if (!counted$finished) return(c(NA, 0))
  c(counted$log_count - lchoose(n, length(x)), 2)
}

path_of <- function(method) {
  for (path in c("exact tail count", "chi-squared term", "three-moment gamma", "random",
                 "share over the lattice paths", "importance sampling", "exact")) {
    if (grepl(path, method, fixed = TRUE)) return(path)
  }
  "other"
}

cases <- do.call(rbind, lapply(seq_along(designs), function(d) {
  expand.grid(design = d, seed = seq_len(seeds), shift = designs[[d]]$shifts)
}))
runs <- mclapply(seq_len(nrow(cases)), function(i) {
  design <- designs[[cases$design[[i]]]]
  set.seed(1000 * cases$design[[i]] + cases$seed[[i]])
  x <- design$draw(design$p) + cases$shift[[i]]
  y <- design$draw(design$q)
  truth <- exact_p(x, y)
  set.seed(i)
  auto <- teststat_test(x, y)
  set.seed(i)
  exchange_time <- system.time(
    exchange <- ns$exchange_tail_estimate(x, y, exchange_budget, exchange_target, 1e4))[[3]]
  if (is.na(truth[[1]])) {
    set.seed(1e6 + i)
    long <- ns$exchange_tail_estimate(x, y, 2^30, 0.005, 1e5)
    truth <- c(long$log_p, 3)
    reference_se <- long$relative_se
  } else {
    reference_se <- 0
  }
  gamma <- teststat_test(x, y, method = "gamma")
  # the refined law where it fits, whichever path "auto" took
  sums <- ns$pooled_pass(x, y)
  refined <- chisq_gamma_tail(sums$statistic, sums$permutation, ns$split_fourth_moment(x, y),
                                 choose(length(x) + length(y), length(x)),
                                 lchoose(length(x) + length(y), length(x)))
  data.frame(design = design$name, log_truth = truth[[1]], oracle = truth[[2]],
             auto = auto$log.p.value, gamma = gamma$log.p.value,
             refined = if (is.null(refined)) NA_real_ else refined[["log"]],
             path = path_of(auto$method), extended = cases$design[[i]] > original_designs,
             exchange = exchange$log_p, exchange_se = exchange$relative_se,
             exchange_time = exchange_time, reference_se = reference_se)
}, mc.cores = cores)
m <- do.call(rbind, runs)
saveRDS(m, "tail-accuracy.rds")
all_sets <- m
m <- m[!m$extended, ]
cat(sprintf("%d data sets, %d without an exact p-value (the tail count did not finish within %g nodes); %d by enumeration, %d by the tail count.\n\n",
            nrow(m), sum(m$oracle == 3), truth_budget, sum(m$oracle == 1), sum(m$oracle == 2)))
m <- m[m$oracle != 3, ]
bands <- list("[1e-4, 1e-2]" = c(1e-4, 1e-2), "[1e-8, 1e-4)" = c(1e-8, 1e-4), "below 1e-8" = c(0, 1e-8))
band_of <- function(p) {
  for (b in names(bands)) if (p >= bands[[b]][[1]] && p < bands[[b]][[2]] * (1 + 1e-12)) return(b)
  "above 1e-2"
}
m$band <- vapply(exp(m$log_truth), band_of, "")
# relative error |p / p_exact - 1|; below 1e-8 the factor max(p / p_exact, p_exact / p)
error <- function(log_p, log_truth, band) {
  if (band == "below 1e-8") exp(abs(log_p - log_truth)) else abs(expm1(log_p - log_truth))
}
summarise <- function(rows, column) {
  e <- mapply(error, rows[[column]], rows$log_truth, rows$band)
  sprintf("%d | %.3g | %.3g", length(e), stats::median(e), max(e))
}
lines <- c("| band of the exact p | p-value | path of auto | data sets | median error | largest error |",
           "|---|---|---|---:|---:|---:|")
for (b in c(names(bands), "above 1e-2")) {
  in_band <- m[m$band == b, ]
  if (!nrow(in_band)) next
  lines <- c(lines, sprintf("| %s | gamma | all | %s |", b, summarise(in_band, "gamma")))
  fits <- in_band[!is.na(in_band$refined), ]
  if (nrow(fits)) {
    lines <- c(lines, sprintf("| %s | chi-squared term, where it fits | all | %s |", b,
                              summarise(fits, "refined")))
  }
  lines <- c(lines, sprintf("| %s | auto | all | %s |", b, summarise(in_band, "auto")))
  for (path in sort(unique(in_band$path))) {
    lines <- c(lines, sprintf("| %s | auto | %s | %s |", b, path,
                              summarise(in_band[in_band$path == path, ], "auto")))
  }
}
write_result("tail-accuracy", lines)
cat("\nErrors in [1e-4, 1e-2] and [1e-8, 1e-4) are relative, |p / p_exact - 1|; below 1e-8 the factor max(p / p_exact, p_exact / p).\n")

# The estimators on both sets of designs: auto and the exchange estimate by band and oracle,
# with the exchange estimate's stated error and cost.
m <- all_sets
m$band <- vapply(exp(m$log_truth), band_of, "")
oracles <- c("1" = "exact", "2" = "exact", "3" = "long run")
m$oracle_name <- oracles[as.character(m$oracle)]
lines <- c(paste("| band of p | reference | designs | data sets | auto: median error | auto: largest",
                 "| exchange: median error | exchange: largest | exchange: median stated SE",
                 "| within 3 stated SE | exchange: median s | exchange: largest s |"),
           "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
for (b in c(names(bands), "above 1e-2")) {
  for (o in c("exact", "long run")) {
    for (set in c(FALSE, TRUE)) {
      rows <- m[m$band == b & m$oracle_name == o & m$extended == set, ]
      if (!nrow(rows)) next
      ea <- mapply(error, rows$auto, rows$log_truth, rows$band)
      ee <- mapply(error, rows$exchange, rows$log_truth, rows$band)
      # the error in units of the stated standard errors (of the estimate and the reference)
      z <- abs(expm1(rows$exchange - rows$log_truth)) / sqrt(rows$exchange_se^2 + rows$reference_se^2)
      lines <- c(lines, sprintf("| %s | %s | %s | %d | %.3g | %.3g | %.3g | %.3g | %.3g | %.0f %% | %.3f | %.3f |",
                                b, o, if (set) "beyond" else "as above", nrow(rows),
                                stats::median(ea), max(ea), stats::median(ee), max(ee),
                                stats::median(rows$exchange_se), 100 * mean(z <= 3),
                                stats::median(rows$exchange_time), max(rows$exchange_time)))
    }
  }
}
lines <- c(lines, "", "| design | data sets | auto: largest relative error below 1e-2 | exchange: largest | exchange: largest stated SE |",
           "|---|---:|---:|---:|---:|")
for (d in unique(m$design)) {
  rows <- m[m$design == d & exp(m$log_truth) < 1e-2 & exp(m$log_truth) >= 1e-8, ]
  if (!nrow(rows)) next
  lines <- c(lines, sprintf("| %s | %d | %.3g | %.3g | %.3g |", d, nrow(rows),
                            max(abs(expm1(rows$auto - rows$log_truth))),
                            max(abs(expm1(rows$exchange - rows$log_truth))), max(rows$exchange_se)))
}
write_result("tail-estimators", lines)
cat("\nThe per-design rows cover p in [1e-8, 1e-2). Below 1e-8 the errors are factors.\n")
