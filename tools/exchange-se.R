# Whether the standard error of the estimate over exchanges (importance sampling,
# src/exchange_sampling.cpp) tells the truth. For each design one seeded data set with p between
# 1e-7 and 1e-4, where the tail lies in part far from the observed split or the weights are
# heavy-tailed: a small sample beside a large skewed one, samples far apart, heavy-tailed data,
# ties. The estimate at the settings of "auto" (budget 2^26 cells, relative standard error 3 %,
# 7 % below 1e-4, at least 10^4 splits; where its relative standard error is above 25 %, pooled
# with a second one, as "auto" does) from `seeds` seeds, against a reference: the exact tail
# count where it finishes within 2e10 nodes, else the mean of `long` long runs of the estimate
# (relative standard error 0.5 % or a budget of 2^30 cells, other seeds). By design: the share of
# runs more than 3 stated standard errors below and above the reference, the spread of the
# estimates over the root mean square of their stated standard errors, the largest relative
# error, and the mean splits drawn and seconds of a run (the runs themselves go to NAME.rds).
#
# The references are computed once and kept in tools/results/exchange-se-references.csv, so that
# another build measured later (e.g. an older release, installed into its own library and put
# first in R_LIBS) is held to the same ones. Prints the table and stores it in
# tools/results/NAME.md for the vignette "validation".
# Run from the package's root with the package installed:
#   Rscript tools/exchange-se.R [seeds] [cores] [name] [long]   (defaults 200, 1, exchange-se, 8)
# and for 0.11.0 (commit 24e82ea, before the estimate's variance counted its largest weight and
# the spread between its rounds):
#   mkdir -p .lib/before /tmp/sorvane-0.11.0 && git archive 24e82ea | tar -x -C /tmp/sorvane-0.11.0
#   R_LIBS=.lib/deps R CMD INSTALL --library=.lib/before /tmp/sorvane-0.11.0
#   R_LIBS=.lib/before:.lib/deps Rscript tools/exchange-se.R 200 2 exchange-se-0-11-0
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
ns <- asNamespace("Sorvane")
args <- commandArgs(trailingOnly = TRUE)
seeds <- if (length(args) >= 1) as.numeric(args[[1]]) else 200
cores <- if (length(args) >= 2) as.numeric(args[[2]]) else 1
name <- if (length(args) >= 3) args[[3]] else "exchange-se"
long <- if (length(args) >= 4) as.numeric(args[[4]]) else 8
options(sorvane.threads = 1)
references_file <- file.path("tools", "results", "exchange-se-references.csv")

# `exact`: whether the tail count finishes within 2e10 nodes (tried otherwise in vain: 10 + 1000
# exponential, 40 + 400 lognormal, 30 + 30 and 60 + 60 normal spend them all)
designs <- list(
  list(name = "10 + 1000 exponential", p = 10, q = 1000, draw = rexp, shift = 1.5, seed = 101, exact = FALSE),
  list(name = "5 + 300 lognormal", p = 5, q = 300, draw = rlnorm, shift = 5, seed = 401, exact = TRUE),
  list(name = "8 + 120 lognormal", p = 8, q = 120, draw = rlnorm, shift = 3, seed = 201, exact = TRUE),
  list(name = "3 + 200 exponential", p = 3, q = 200, draw = rexp, shift = 3, seed = 301, exact = TRUE),
  list(name = "15 + 60 exponential", p = 15, q = 60, draw = rexp, shift = 1, seed = 301, exact = TRUE),
  list(name = "40 + 400 lognormal", p = 40, q = 400, draw = rlnorm, shift = 1, seed = 401, exact = FALSE),
  list(name = "30 + 30 normal", p = 30, q = 30, draw = rnorm, shift = 1.5, seed = 501, exact = FALSE),
  list(name = "60 + 60 normal", p = 60, q = 60, draw = rnorm, shift = 1.2, seed = 601, exact = FALSE),
  list(name = "16 + 24 Cauchy", p = 16, q = 24, draw = rcauchy, shift = 10, seed = 201, exact = TRUE),
  list(name = "12 + 16 t(2)", p = 12, q = 16, draw = function(k) rt(k, 2), shift = 3, seed = 801, exact = TRUE),
  list(name = "20 + 27 normal rounded to 0.1", p = 20, q = 27, draw = function(k) round(rnorm(k), 1),
       shift = 2, seed = 901, exact = TRUE)
)
data_of <- function(d) {
  set.seed(d$seed)
  x <- d$draw(d$p) + d$shift
  list(x = x, y = d$draw(d$q))
}
estimate <- function(z, seed, budget = 2^26, target = 0.03, deep = 0.07, least = 1e4) {
  set.seed(seed)
  seconds <- system.time(e <- ns$exchange_tail_estimate(z$x, z$y, budget, target, least, deep))[[3]]
  c(p = e$p, se = e$p * e$relative_se, draws = e$draws, seconds = seconds)
}

# as "auto" takes it: where the relative standard error is above 25 %, a second estimate from
# another seed, the two weighed by the inverses of their variances (src/auto_policy.cpp)
estimate_as_auto <- function(z, seed) {
  e <- estimate(z, seed)
  if (e[["se"]] <= 0.25 * e[["p"]]) return(e)
  f <- estimate(z, seed + 1e5)
  cost <- e[c("draws", "seconds")] + f[c("draws", "seconds")]
  if (!all(is.finite(c(e[["se"]], f[["se"]])) & c(e[["se"]], f[["se"]]) > 0)) {
    kept <- if (f[["se"]] / f[["p"]] < e[["se"]] / e[["p"]]) f else e
    return(c(kept[c("p", "se")], cost))
  }
  weights <- 1 / c(e[["se"]], f[["se"]])^2
  c(p = sum(weights * c(e[["p"]], f[["p"]])) / sum(weights), se = 1 / sqrt(sum(weights)), cost)
}

reference_of <- function(i) {
  d <- designs[[i]]
  z <- data_of(d)
  if (d$exact) {
    counted <- ns$tail_split_count(z$x, z$y, 2e10)
    stopifnot(counted$finished)
    return(data.frame(design = d$name, p = exp(counted$log_count - lchoose(d$p + d$q, d$p)),
                      se = 0, source = "exact"))
  }
  runs <- sapply(seq_len(long), function(k) estimate(z, 1e6 + k, 2^30, 0.005, 0.005, 1e5))
  data.frame(design = d$name, p = mean(runs["p", ]),
             se = sqrt(sum(runs["se", ]^2)) / long, source = sprintf("%d long runs", long))
}
if (file.exists(references_file)) {
  references <- read.csv(references_file)
  stopifnot(identical(references$design, vapply(designs, `[[`, "", "name")))
} else {
  references <- do.call(rbind, mclapply(seq_along(designs), reference_of, mc.cores = cores,
                                        mc.preschedule = FALSE))
  write.csv(references, references_file, row.names = FALSE)
}

cases <- expand.grid(seed = seq_len(seeds), design = seq_along(designs))
runs <- mclapply(split(cases, cases$design), function(block) {
  z <- data_of(designs[[block$design[[1]]]])
  t(vapply(block$seed, function(s) estimate_as_auto(z, s), numeric(4)))
}, mc.cores = cores, mc.preschedule = FALSE)
saveRDS(runs, paste0(name, ".rds"))

lines <- c("| design | reference p | reference | below -3 SE | above +3 SE | spread / SE | largest error | splits | seconds |",
           "|---|---:|---|---:|---:|---:|---:|---:|---:|")
for (i in seq_along(designs)) {
  r <- runs[[i]]
  reference <- references$p[[i]]
  z <- (r[, "p"] - reference) / r[, "se"]
  ratio <- sd(r[, "p"]) / sqrt(mean(r[, "se"]^2))
  lines <- c(lines, sprintf("| %s | %.4g | %s | %.1f %% | %.1f %% | %.2f | %.3f | %.0f | %.3f |",
                            designs[[i]]$name, reference,
                            if (references$source[[i]] == "exact") "exact" else
                              sprintf("%s (SE %.2f %%)", references$source[[i]], 100 * references$se[[i]] / reference),
                            100 * mean(z < -3), 100 * mean(z > 3), ratio,
                            max(abs(r[, "p"] / reference - 1)), mean(r[, "draws"]), mean(r[, "seconds"])))
}
all <- do.call(rbind, runs)
z_all <- unlist(lapply(seq_along(designs), function(i) (runs[[i]][, "p"] - references$p[[i]]) / runs[[i]][, "se"]))
lines <- c(lines, sprintf("| all %d runs | | | %.2f %% | %.2f %% | | %.3f | %.0f | %.3f |", nrow(all),
                          100 * mean(z_all < -3), 100 * mean(z_all > 3),
                          max(unlist(lapply(seq_along(designs), function(i) abs(runs[[i]][, "p"] / references$p[[i]] - 1)))),
                          mean(all[, "draws"]), mean(all[, "seconds"])))
write_result(name, lines)
