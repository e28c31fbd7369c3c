# The size and cost of the sequential random draws of teststat_test(method = "auto"), by seeded
# simulation under the null on designs where "auto" draws random splits or assignments, and the
# error of its p-value against an exact one; prints markdown tables.
# Run from the package's root with the package installed:
#   Rscript tools/sequential-size.R [data sets] [cores]   (defaults 4000 and 1)
library(Sorvane)
library(parallel)
args <- as.numeric(commandArgs(trailingOnly = TRUE))
reps <- if (length(args) >= 1) args[[1]] else 4000
cores <- if (length(args) >= 2) args[[2]] else 1

designs <- list(
  list(name = "three samples of 10 normal", draw = function() {
    list(rnorm(10), rnorm(10), rnorm(10))
  }),
  list(name = "10 + 30 Cauchy", draw = function() list(rcauchy(10), rcauchy(30)))
)

one_design <- function(design, seed) {
  RNGkind("L'Ecuyer-CMRG")
  set.seed(seed)
  streams <- lapply(seq_len(cores), function(i) .Random.seed)
  for (i in seq_len(cores)[-1]) streams[[i]] <- nextRNGStream(streams[[i - 1]])
  chunk <- split(seq_len(reps), rep_len(seq_len(cores), reps))
  out <- mclapply(seq_len(cores), function(i) {
    assign(".Random.seed", streams[[i]], envir = globalenv())
    t(vapply(chunk[[i]], function(r) {
      samples <- design$draw()
      state <- .Random.seed
      start <- proc.time()[["elapsed"]]
      res <- teststat_test(samples)
      seconds <- proc.time()[["elapsed"]] - start
      # random draws only: an estimate by importance sampling has a standard error too
      draws <- if (!grepl(" random ", res$method, fixed = TRUE)) 0 else
        as.numeric(gsub(",", "", sub(".*\\(([0-9,]+) random.*", "\\1", res$method)))
      # the same data and draws with exactly B = 9999, as "auto" drew before it drew on
      after <- .Random.seed
      assign(".Random.seed", state, envir = globalenv())
      fixed <- if (draws > 0) teststat_test(samples, B = 9999)$p.value else res$p.value
      assign(".Random.seed", after, envir = globalenv())
      c(p = res$p.value, fixed = fixed, draws = draws, seconds = seconds)
    }, numeric(4)))
  }, mc.cores = cores)
  do.call(rbind, out)
}

cat("| design | data sets | random | beyond 9999 | size 1 % | size 5 % | size 10 % |",
    "size 0.1 % | 0.1 % at B = 9999 | median ms | max ms |\n")
cat("|---|---|---|---|---|---|---|---|---|---|---|\n")
for (d in seq_along(designs)) {
  got <- one_design(designs[[d]], 2026 + d)
  size <- vapply(c(0.01, 0.05, 0.1, 0.001), function(a) {
    s <- mean(got[, "p"] <= a)
    sprintf("%.2f ± %.2f", 100 * s, 100 * sqrt(a * (1 - a) / reps))
  }, "")
  size <- c(size, sprintf("%.2f", 100 * mean(got[, "fixed"] <= 0.001)))
  cat(sprintf("| %s | %d | %.1f %% | %.1f %% | %s | %.1f | %.0f |\n", designs[[d]]$name, reps,
              100 * mean(got[, "draws"] > 0), 100 * mean(got[, "draws"] > 9999),
              paste(size, collapse = " | "), 1000 * median(got[, "seconds"]),
              1000 * max(got[, "seconds"])))
}
