# The true size of teststat_test() under the null: the share of p-values at or below 1 %, 5 %
# and 10 % over simulated pairs of samples from one distribution, with the default method
# ("auto"), and which null distribution "auto" took. The size is compared with that of the exact
# test on the same data (its p-value where "auto" took it or drew random splits, else 4999
# random splits): the attainable size of discrete data, and for continuous data the size that
# the gamma approximation aims at, free of the chance of the simulated data sets. Prints the
# table of ?teststat_test and the vignette.
# Run from the package's root with the package installed:
#   Rscript tools/size-table.R [replicates] [cores]   (defaults 20000 and all cores but one)
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
reps <- if (length(args) >= 1) args[[1]] else 20000
cores <- if (length(args) >= 2) args[[2]] else max(1, detectCores() - 1)
levels <- c(0.01, 0.05, 0.10)
designs <- list(c(10, 10), c(30, 30), c(100, 100), c(2, 9), c(5, 40), c(3, 200), c(15, 60))
# a part of the table: SIZE_DESIGNS="30+30,3+200" and SIZE_DATA="lognormal,Poisson(2)"
only <- function(variable, all) {
  chosen <- strsplit(Sys.getenv(variable), ",", fixed = TRUE)[[1]]
  if (length(chosen)) all[chosen] else all
}
distributions <- list(
  normal = rnorm, exponential = rexp, lognormal = rlnorm, Cauchy = rcauchy,
  "Poisson(2)" = function(n) rpois(n, 2), "binary(0.3)" = function(n) rbinom(n, 1, 0.3),
  "normal rounded to 0.1" = function(n) round(rnorm(n), 1)
)
all_designs <- designs
names(designs) <- vapply(designs, paste, "", collapse = "+")
designs <- unname(only("SIZE_DESIGNS", designs))
all_distributions <- distributions
distributions <- only("SIZE_DATA", distributions)

one_case <- function(design, name) {
  p <- design[[1]]
  q <- design[[2]]
  draw <- distributions[[name]]
  # one seed per replicate, so that the table does not depend on the number of cores
  seed <- 1e5 * (10 * match(name, names(all_distributions)) + match(list(design), all_designs))
  runs <- mclapply(seq_len(reps), function(i) {
    set.seed(seed + i)
    x <- draw(p)
    y <- draw(q)
    r <- teststat_test(x, y)
    reference <- r$p.value
    taken <- sub(".*\\((three-moment gamma|gamma approximation with a chi-squared term|exact tail count|exact|share over the lattice paths|[0-9,]+ random splits).*",
                 "\\1", r$method)
    # the exact test's p-value: where "auto" fitted a gamma or summed the share over paths,
    # estimated by random splits drawn after the test, so that its p-value is the one without
    # them
    if (grepl("gamma|share over", taken)) {
      reference <- teststat_test(x, y, method = "permutation", B = 4999)$p.value
    }
    c(r$p.value, reference, grepl("gamma", taken), grepl("exact", taken), grepl("chi-squared", taken),
      grepl("tail count", taken), grepl("share over", taken))
  }, mc.cores = cores)
  m <- do.call(rbind, runs)
  size <- vapply(levels, function(a) mean(m[, 1] <= a), numeric(1))
  attainable <- vapply(levels, function(a) mean(m[, 2] <= a), numeric(1))
  list(p = p, q = q, distribution = name, reps = reps, size = size,
       se = sqrt(levels * (1 - levels) / reps), attainable = attainable,
       gamma = mean(m[, 3]), exact = mean(m[, 4]), refined = mean(m[, 5]), tail = mean(m[, 6]),
       paths = mean(m[, 7]))
}

pct <- function(v) sprintf("%.2f", 100 * v)
lines <- c("| p + q | data | replicates | 1 % | 5 % | 10 % | exact test on the same data | gamma, 4 / 3 moments; exact (of which tail count); paths; random splits |",
           "|---|---|---:|---:|---:|---:|---|---|")
rows <- list()
for (design in designs) for (name in names(distributions)) {
  r <- one_case(design, name)
  rows[[length(rows) + 1]] <- r
  lines <- c(lines, sprintf("| %d + %d | %s | %d | %s | %s | %s | %s | %.0f / %.0f; %.0f (%.0f); %.0f; %.0f %% |", r$p, r$q, r$distribution, r$reps,
              pct(r$size[[1]]), pct(r$size[[2]]), pct(r$size[[3]]),
              paste(pct(r$attainable), collapse = " / "),
              100 * r$refined, 100 * (r$gamma - r$refined), 100 * r$exact, 100 * r$tail,
              100 * r$paths, 100 * max(0, 1 - r$gamma - r$exact - r$paths)))
}
write_result("size-two-samples", lines)
saveRDS(rows, "size-table.rds")
cat("\nStandard errors (percentage points) at 1 / 5 / 10 %:",
    paste(pct(sqrt(levels * (1 - levels) / reps)), collapse = " / "), "with", reps, "replicates.\n")
