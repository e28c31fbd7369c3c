# The true size of the k-sample teststat_test() under the null: the share of p-values at or
# below 1 %, 5 % and 10 % over simulated samples from one distribution, with the default method
# ("auto"), and which null distribution "auto" took. Prints the k-sample table of ?teststat_test
# and the vignette.
# Run from the package's root with the package installed:
#   Rscript tools/k-sample-size-table.R [replicates] [cores]   (defaults 20000 and all cores but one)
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
args <- as.numeric(commandArgs(trailingOnly = TRUE))
reps <- if (length(args) >= 1) args[[1]] else 20000
cores <- if (length(args) >= 2) args[[2]] else max(1, detectCores() - 1)
levels <- c(0.01, 0.05, 0.10)
designs <- list(c(10, 10, 10), c(20, 20, 20), c(5, 10, 30), c(8, 10, 12, 15))
distributions <- list(normal = rnorm, exponential = rexp, Cauchy = rcauchy)

one_case <- function(design, name) {
  draw <- distributions[[name]]
  # one seed per replicate, so that the table does not depend on the number of cores
  seed <- 1e5 * (10 * match(name, names(distributions)) + match(list(design), designs))
  runs <- mclapply(seq_len(reps), function(i) {
    set.seed(seed + i)
    r <- teststat_test(lapply(design, draw))
    c(r$p.value, grepl("gamma", r$method), grepl("exact", r$method), grepl("chi-squared", r$method),
      grepl("share over", r$method))
  }, mc.cores = cores)
  m <- do.call(rbind, runs)
  list(design = paste(design, collapse = " + "), distribution = name, reps = reps,
       size = vapply(levels, function(a) mean(m[, 1] <= a), numeric(1)),
       gamma = mean(m[, 2]), exact = mean(m[, 3]), refined = mean(m[, 4]), paths = mean(m[, 5]))
}

pct <- function(v) sprintf("%.2f", 100 * v)
lines <- c("| sizes | data | replicates | 1 % | 5 % | 10 % | gamma, 4 / 3 moments; exact; paths; random assignments |",
           "|---|---|---:|---:|---:|---:|---|")
rows <- list()
for (design in designs) for (name in names(distributions)) {
  r <- one_case(design, name)
  rows[[length(rows) + 1]] <- r
  lines <- c(lines, sprintf("| %s | %s | %d | %s | %s | %s | %.0f / %.0f; %.0f; %.0f; %.0f %% |", r$design,
              r$distribution, r$reps, pct(r$size[[1]]), pct(r$size[[2]]), pct(r$size[[3]]),
              100 * r$refined, 100 * (r$gamma - r$refined), 100 * r$exact, 100 * r$paths,
              100 * max(0, 1 - r$gamma - r$exact - r$paths)))
}
write_result("size-k-samples", lines)
saveRDS(rows, "k-sample-size-table.rds")
cat("\nStandard errors (percentage points) at 1 / 5 / 10 %:",
    paste(pct(sqrt(levels * (1 - levels) / reps)), collapse = " / "), "with", reps, "replicates.\n")
