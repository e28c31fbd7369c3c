# The README's Performance figure: the time of one test against the sample size, for the test's
# default and gamma methods against ks.test(), and for 999 random splits against the
# permutation peers of twosamples (cvm_test(), whose statistic is the Cramer-von Mises one over
# the pooled sample, and wass_test(), the Wasserstein distance), each on one thread. Each time is
# the median of interleaved runs (bench/timing.R). Writes bench/test-timings.png and the times
# in bench/test-timings.csv.
#
# Usage: Rscript bench/test-figure.R [output directory]   (make bench)
args <- commandArgs(trailingOnly = TRUE)
out_dir <- if (length(args)) args[[1]] else "bench"
suppressPackageStartupMessages(library(Sorvane))
source("bench/timing.R")
options(sorvane.threads = 1L)
have_twosamples <- requireNamespace("twosamples", quietly = TRUE)

# Sizes of each sample: the methods that draw 999 splits stop at 10^4, beyond which a peer's
# run takes minutes.
closed_sizes <- c(100, 1000, 1e4, 1e5, 1e6)
drawn_sizes <- c(100, 1000, 1e4)
B <- 999L

times <- list()
record <- function(n, seconds) {
  times[[length(times) + 1L]] <<- data.frame(n = n, method = names(seconds), seconds = seconds,
                                             row.names = NULL)
}
for (n in closed_sizes) {
  set.seed(1)
  x <- stats::rnorm(n)
  y <- stats::rnorm(n, 0.05)
  record(n, compare(list(
    "teststat_test()" = function() teststat_test(x, y),
    "teststat_test(method = \"gamma\")" = function() teststat_test(x, y, method = "gamma"),
    "ks.test(exact = FALSE)" = function() stats::ks.test(x, y, exact = FALSE)
  ), runs = 3))
  if (n %in% drawn_sizes) {
    fns <- list("teststat_test(method = \"permutation\", B = 999)" = function() {
      teststat_test(x, y, method = "permutation", B = B)
    })
    if (have_twosamples) {
      fns[["twosamples::cvm_test(nboots = 999)"]] <- function() twosamples::cvm_test(x, y, nboots = B)
      fns[["twosamples::wass_test(nboots = 999)"]] <- function() twosamples::wass_test(x, y, nboots = B)
    }
    record(n, compare(fns, runs = 3))
  }
  cat(sprintf("  n = %g done\n", n))
}
times <- do.call(rbind, times)
utils::write.csv(times, file.path(out_dir, "test-timings.csv"), row.names = FALSE)

methods <- unique(times$method)
# Okabe-Ito without its black and its yellow, which is hard to see on white
cols <- rep_len(grDevices::palette.colors(8L, "Okabe-Ito")[c(2, 3, 4, 6, 7, 8)], length(methods))
names(cols) <- methods
# Sorvane's methods solid, the peers dashed
ltys <- ifelse(startsWith(methods, "teststat_test"), 1, 2)
grDevices::png(file.path(out_dir, "test-timings.png"), width = 900, height = 600, res = 110)
graphics::plot(NA, xlim = range(times$n), ylim = range(times$seconds), log = "xy",
               xlab = "values in each of two samples", ylab = "seconds per test",
               main = "One two-sample test, one thread")
for (i in seq_along(methods)) {
  rows <- times[times$method == methods[[i]], ]
  graphics::lines(rows$n, rows$seconds, col = cols[[i]], lty = ltys[[i]], lwd = 2, type = "b",
                  pch = 19, cex = 0.6)
}
graphics::legend("bottomright", methods, col = cols, lty = ltys, lwd = 2, bty = "n", cex = 0.8)
grDevices::dev.off()
print(times, row.names = FALSE, digits = 3)
cat(sprintf("\nWrote %s and %s\n", file.path(out_dir, "test-timings.png"),
            file.path(out_dir, "test-timings.csv")))
