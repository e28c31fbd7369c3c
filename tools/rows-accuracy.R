# The relative error of the p-values of teststat_test_rows() with "auto", by band of the exact
# p-value and by the path each row took, on small designs where the single test would enumerate
# but rows never do: against the enumeration of all splits where there are at most 5e7 of them,
# else the exact tail count with a large budget where it finishes, else a long run of 10^6
# random splits (its standard error given; those above 3 % are left out). Null and shifted
# samples of several designs (normal, an outlier, Cauchy, values rounded to 0.1, skewed and
# unbalanced), seeded; prints the table and stores it in tools/results/rows-accuracy.md for the
# vignette "validation".
# Run from the package's root with the package installed:
#   Rscript tools/rows-accuracy.R [seeds] [cores]   (defaults 10 and 1)
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
ns <- asNamespace("Sorvane")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
seeds <- if (length(args) >= 1) args[[1]] else 10
cores <- if (length(args) >= 2) args[[2]] else 1
long_run <- 1e6

with_outlier <- function(k) c(8, rnorm(k - 1))
designs <- list(
  list(name = "12 + 10 normal", p = 12, q = 10, draw = rnorm, shifts = c(0, 0.5, 1, 1.5, 2, 3)),
  list(name = "14 + 14 normal", p = 14, q = 14, draw = rnorm, shifts = c(0, 0.5, 1, 1.5, 2.5)),
  list(name = "10 + 12 normal, an outlier in x", p = 10, q = 12, draw = with_outlier,
       shifts = c(0, 0.5, 1, 1.5)),
  list(name = "13 + 11 Cauchy", p = 13, q = 11, draw = rcauchy, shifts = c(0, 1, 2, 3)),
  list(name = "12 + 12 normal rounded to 0.1", p = 12, q = 12,
       draw = function(k) round(rnorm(k), 1), shifts = c(0, 0.5, 1, 1.5)),
  list(name = "15 + 60 exponential", p = 15, q = 60, draw = rexp, shifts = c(0, 0.3, 0.6, 1, 2)),
  list(name = "20 + 40 lognormal", p = 20, q = 40, draw = rlnorm, shifts = c(0, 0.3, 0.6, 1, 2)),
  list(name = "8 + 100 exponential", p = 8, q = 100, draw = rexp, shifts = c(0, 0.4, 0.8, 1.2, 2.5))
)

# the log of the exact p-value and 0, or the long run's and its relative standard error
reference_p <- function(x, y, seed) {
  n <- length(x) + length(y)
  if (choose(n, length(x)) <= 5e7) {
    count <- .Call(ns$`_Sorvane_ExactSplitCount`, x, y)
    return(c(log(count) - lchoose(n, length(x)), 0))
  }
  counted <- ns$tail_split_count(x, y, 2e8)
  if (counted$finished) return(c(counted$log_count - lchoose(n, length(x)), 0))
  set.seed(seed)
  r <- teststat_test(x, y, method = "permutation", B = long_run)
  c(r$log.p.value, r$p.value.se / r$p.value)
}

cases <- do.call(rbind, lapply(seq_along(designs), function(d) {
  expand.grid(design = d, seed = seq_len(seeds), shift = designs[[d]]$shifts)
}))
runs <- mclapply(seq_len(nrow(cases)), function(i) {
  design <- designs[[cases$design[[i]]]]
  set.seed(2000 * cases$design[[i]] + cases$seed[[i]])
  x <- design$draw(design$p) + cases$shift[[i]]
  y <- design$draw(design$q)
  reference <- reference_p(x, y, 1e6 + i)
  row <- teststat_test_rows(rbind(x), rbind(y), seed = i)
  data.frame(design = design$name, log_truth = reference[[1]], reference_se = reference[[2]],
             rows = row$log.p.value, path = row$method)
}, mc.cores = cores)
m <- do.call(rbind, runs)
# a long run far in the tail reaches T too seldom to be a reference
imprecise <- m$reference_se > 0.03
cat(sprintf("%d data sets; %d left out, whose long run had a relative standard error above 3 %%.\n\n",
            nrow(m), sum(imprecise)))
m <- m[!imprecise, ]
band_of <- function(p) {
  if (p >= 1e-2) "above 1e-2" else if (p >= 1e-4) "[1e-4, 1e-2)" else if (p >= 1e-8) "[1e-8, 1e-4)" else "below 1e-8"
}
m$band <- vapply(exp(m$log_truth), band_of, "")
# relative error |p / p_reference - 1|; below 1e-8 the factor max(p / p_exact, p_exact / p)
m$error <- ifelse(m$band == "below 1e-8", exp(abs(m$rows - m$log_truth)), abs(expm1(m$rows - m$log_truth)))
shown <- function(e, band) {
  if (band == "below 1e-8") sprintf("a factor %.3g", e) else sprintf("%.2g %%", 100 * e)
}
m$reference <- ifelse(m$reference_se == 0, "exact", "long run")
lines <- c(paste("| design | reference | band of p | path of the rows | data sets | median error |",
                 "largest error | largest reference SE |"),
           "|---|---|---|---|---:|---:|---:|---:|")
for (d in unique(m$design)) {
  for (b in c("above 1e-2", "[1e-4, 1e-2)", "[1e-8, 1e-4)", "below 1e-8")) {
    in_band <- m[m$design == d & m$band == b, ]
    for (o in c("exact", "long run")) for (path in sort(unique(in_band$path))) {
      rows <- in_band[in_band$path == path & in_band$reference == o, ]
      if (!nrow(rows)) next
      lines <- c(lines, sprintf("| %s | %s | %s | %s | %d | %s | %s | %.2g %% |", d, o, b, path,
                                nrow(rows), shown(stats::median(rows$error), b),
                                shown(max(rows$error), b), 100 * max(rows$reference_se)))
    }
  }
}
lines <- c(lines, "", "| band of p | reference | data sets | median error | largest error |",
           "|---|---|---:|---:|---:|")
for (b in c("above 1e-2", "[1e-4, 1e-2)", "[1e-8, 1e-4)", "below 1e-8")) {
  for (o in c("exact", "long run")) {
    rows <- m[m$band == b & m$reference == o, ]
    if (!nrow(rows)) next
    lines <- c(lines, sprintf("| %s | %s | %d | %s | %s |", b, o, nrow(rows),
                              shown(stats::median(rows$error), b), shown(max(rows$error), b)))
  }
}
write_result("rows-accuracy", lines)
cat("\nErrors are relative, |p / p_reference - 1|, below 1e-8 factors; a long run's own standard error is part of them.\n")
