# The sort of the pooled sample (src/pooled_sample.cpp) and of the moments' grid (src/grid.cpp),
# both the radix sort of src/radix_sort.h: the median seconds of `reps` runs of the passes that
# spend most of their time sorting, on 1e6 and 1e7 values (normal, and rounded to 0.1 for ties):
# the pooled sample's pass over two samples and over three, and the expectation (the counts of x
# at the points of y, which sorts x and the points of y; y sorted already or not).
# Run from the package's root with the build to measure first in R_LIBS, alternating builds:
#   Rscript tools/radix-sort-bench.R LABEL [reps]     (appends rows to /tmp/radix-sort-bench.csv)
#   Rscript tools/radix-sort-bench.R --report BEFORE AFTER   (the medians of both builds and
#                                                  their ratios into tools/results/radix-sort.md)
args <- commandArgs(trailingOnly = TRUE)
file <- "/tmp/radix-sort-bench.csv"
if (length(args) >= 1 && args[[1]] == "--report") {
  d <- read.csv(file, stringsAsFactors = FALSE)
  med <- function(b) aggregate(seconds ~ n + data + pass, d[d$build == b, ], median)
  m <- merge(med(args[[2]]), med(args[[3]]), by = c("n", "data", "pass"))
  m <- m[order(m$pass, m$n, m$data), ]
  runs <- table(d$build)[[args[[3]]]] / (nrow(m))
  lines <- c(
    "# The radix sort of the pooled samples and of the moments' grid",
    "",
    sprintf("`tools/radix-sort-bench.R`, one thread, median of %g runs per build in each of %d",
            5, runs),
    sprintf("alternating processes per build, %s. Seconds of the whole pass; `%s`: %s, `%s`: %s.",
            format(Sys.Date()), args[[2]], "the sorts of before (two of them)", args[[3]],
            "src/radix_sort.h"),
    "",
    sprintf("| values | data | pass | %s | %s | ratio |", args[[2]], args[[3]]),
    "|---|---|---|---|---|---|",
    sprintf("| %s | %s | %s | %.4f | %.4f | %.2f |", format(m$n, scientific = TRUE), m$data,
            m$pass, m$seconds.x, m$seconds.y, m$seconds.y / m$seconds.x))
  writeLines(lines, file.path("tools", "results", "radix-sort.md"))
  cat(lines, sep = "\n")
  quit(save = "no")
}
library(Sorvane)
ns <- asNamespace("Sorvane")
label <- if (length(args) >= 1) args[[1]] else "build"
reps <- if (length(args) >= 2) as.numeric(args[[2]]) else 5
options(sorvane.threads = 1)

median_seconds <- function(f) {
  f()
  median(vapply(seq_len(reps), function(i) system.time(f())[[3]], numeric(1)))
}
rows <- list()
for (n in c(1e6, 1e7)) {
  for (kind in c("normal", "rounded")) {
    set.seed(n %% 1000 + 7)
    v <- rnorm(n)
    if (kind == "rounded") v <- round(v, 1)
    x <- v[seq_len(n / 2)]
    y <- v[-seq_len(n / 2)]
    sizes <- as.integer(c(n / 4, n / 4, n / 2))
    y_sorted <- sort(y)
    cases <- list(
      "pooled sample, two samples" = function() ns$pooled_pass(x, y),
      "pooled sample, three samples" = function() ns$k_sample_pass(v, sizes),
      "expectation, y in its order" = function() teststat_expectation(x, y),
      "expectation, y sorted" = function() teststat_expectation(x, y_sorted)
    )
    for (case in names(cases)) {
      rows[[length(rows) + 1]] <- data.frame(build = label, n = n, data = kind, pass = case,
                                             seconds = median_seconds(cases[[case]]))
    }
  }
}
out <- do.call(rbind, rows)
print(out)
write.table(out, file, sep = ",", row.names = FALSE, append = file.exists(file),
            col.names = !file.exists(file))
