# How the share over the splits' lattice paths (src/split_paths.cpp) does far in the tail, as a
# candidate tail method for single tests: its relative error against long runs of the estimate
# over exchanges (relative SE about 1 %) at 30 + 30 and 100 + 100 normal, exponential and
# lognormal values shifted so that p falls from 0.9 to 1e-8, on grids of 32 and 128 points to
# the mean of T, with the time of each share.
#
# Run from the package's root with the package installed:
#   R_LIBS=.lib/default:.lib/deps Rscript tools/path-share-depth.R
suppressPackageStartupMessages(library(Sorvane))
source(file.path("tools", "results.R"))
options(sorvane.threads = 2)
set.seed(7)
rows <- list()
for (n in c(30, 100)) for (design in c("normal", "exp", "lnorm")) {
  for (shift in c(0.5, 0.8, 1.1) * sqrt(30 / n)) for (rep in 1:2) {
    x <- switch(design, normal = rnorm(n), exp = rexp(n), lnorm = rlnorm(n))
    y <- switch(design, normal = rnorm(n, shift), exp = rexp(n, 1 / (1 + 2 * shift)),
                lnorm = rlnorm(n, shift))
    reference <- Sorvane:::exchange_tail_estimate(x, y, 2^33, 0.01, 1e5)
    for (bins in c(32, 128)) {
      start <- Sys.time()
      share <- Sorvane:::path_tail_share(x, y, bins, 2^24)$share
      rows[[length(rows) + 1]] <- data.frame(
        n = n, design = design, reference = reference$p, reference_se = reference$relative_se,
        bins = bins, error = share / reference$p - 1,
        ms = 1000 * as.numeric(Sys.time() - start, units = "secs"))
    }
  }
}
r <- do.call(rbind, rows)
r$band <- cut(r$reference, c(0, 1e-6, 1e-4, 1e-2, 1), right = FALSE,
              labels = c("below 1e-6", "[1e-6, 1e-4)", "[1e-4, 1e-2)", "above 1e-2"))
summary <- aggregate(cbind(largest = abs(r$error), median = abs(r$error), ms = r$ms),
                     r[c("n", "bins", "band")], function(v) v)
lines <- c("| N | grid points to the mean | band | sets | largest error | median error | ms per share (largest) |",
           "|---|---:|---|---:|---:|---:|---:|")
for (key in split(r, list(r$n, r$bins, r$band), drop = TRUE)) {
  lines <- c(lines, sprintf("| %d + %d | %d | %s | %d | %.1f %% | %.1f %% | %.2f |", key$n[[1]],
                            key$n[[1]], key$bins[[1]], key$band[[1]], nrow(key),
                            100 * max(abs(key$error)), 100 * stats::median(abs(key$error)),
                            max(key$ms)))
}
write_result("path-share-depth", c(
  sprintf("Sorvane %s, %s; %d data sets, the references' relative SE %.1f to %.1f %% (%s).",
          utils::packageVersion("Sorvane"), R.version.string, nrow(r) / 2,
          100 * min(r$reference_se), 100 * max(r$reference_se), format(Sys.Date())),
  "", lines))
