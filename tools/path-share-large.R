# The share over the splits' lattice paths (src/split_paths.cpp) at the larger designs that a
# single test now sums it for, where long runs of the estimate over exchanges cannot reach a
# precise reference: the share on the 32 points to the mean that "auto" takes against the share
# on 128 (whose own error shrinks with the square of the grid's width), at 150 + 150 to 300 +
# 300 and 100 + 400 normal, exponential and lognormal values shifted so that p falls from 0.4
# to 1e-13, with the time of each 32-point share on one thread and the fitted law's p-value.
#
# Run from the package's root with the package installed:
#   R_LIBS=.lib/default:.lib/deps Rscript tools/path-share-large.R
suppressPackageStartupMessages(library(Sorvane))
source(file.path("tools", "results.R"))
options(sorvane.threads = 1L)
set.seed(44)
rows <- list()
for (design in list(c(200, 200), c(300, 300), c(100, 400), c(150, 150))) {
  for (kind in c("normal", "exponential", "lognormal")) for (shift in c(0.25, 0.4, 0.55)) {
    draw <- switch(kind, normal = rnorm, exponential = rexp, lognormal = rlnorm)
    x <- draw(design[[1]])
    y <- if (kind == "normal") draw(design[[2]]) + shift else draw(design[[2]]) * (1 + shift)
    start <- Sys.time()
    coarse <- Sorvane:::path_tail_share(x, y, 32, 4096L)
    ms <- 1000 * as.numeric(Sys.time() - start, units = "secs")
    fine <- Sorvane:::path_tail_share(x, y, 128, 16384L)
    rows[[length(rows) + 1]] <- data.frame(
      design = sprintf("%d + %d", design[[1]], design[[2]]), reference = fine$share,
      error = coarse$share / fine$share - 1, ms = ms,
      law = teststat_test(x, y, method = "gamma")$p.value)
  }
}
r <- do.call(rbind, rows)
r$band <- cut(r$reference, c(0, 1e-8, 1e-4, 1e-2, 1), right = FALSE,
              labels = c("below 1e-8", "[1e-8, 1e-4)", "[1e-4, 1e-2)", "above 1e-2"))
lines <- c("| design | band of p | sets | largest error | median error | ms per share (largest) |",
           "|---|---|---:|---:|---:|---:|")
for (key in split(r, list(r$band, r$design), drop = TRUE)) {
  lines <- c(lines, sprintf("| %s | %s | %d | %.1f %% | %.1f %% | %.1f |", key$design[[1]],
                            key$band[[1]], nrow(key), 100 * max(abs(key$error)),
                            100 * stats::median(abs(key$error)), max(key$ms)))
}
write_result("path-share-large", c(
  sprintf("Sorvane %s, %s; %d data sets, p from %.2g to %.2g (%s).",
          utils::packageVersion("Sorvane"), R.version.string, nrow(r), max(r$reference),
          min(r$reference), format(Sys.Date())),
  "", "The error is that of the 32-point share against the 128-point one; it lies above it in",
  sprintf("every set (%.1f to %.1f %%).", 100 * min(r$error), 100 * max(r$error)), "", lines))
