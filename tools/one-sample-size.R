# The size of the one-sample test's "auto" under its null: the share of p-values at or below
# 1, 5 and 10 % over seeded data sets drawn from F0 (known parameters), and from a member of
# the family with fit = TRUE. Writes its cells into tools/results/one-sample-size.csv (those of
# the same law and n replaced).
#   R_LIBS=.lib/default:.lib/deps Rscript tools/one-sample-size.R [data sets per cell] [sizes] [designs] [seed offset] [output]
# The cells were run as: 4000 10,30,200,5000 1:5; 4000 30,200,5000 6:8; 4000 10 6:8 (the
# bootstrap of "auto" at 10 fitted values, slower). The two cells outside 2 SE were run again
# on other seeds into tools/results/one-sample-size-again.csv: 16000 5000 4 1; 16000 10 8 1.
library(Sorvane)
args <- commandArgs(trailingOnly = TRUE)
sets <- if (length(args) >= 1) as.integer(args[[1]]) else 4000L
sizes <- if (length(args) >= 2) as.integer(strsplit(args[[2]], ",")[[1]]) else c(10L, 30L, 200L, 5000L)
cores <- 4L
designs <- list(
  list(name = "normal", y = "pnorm", params = list(), draw = function(n) rnorm(n)),
  list(name = "exponential", y = "pexp", params = list(), draw = function(n) rexp(n)),
  list(name = "uniform", y = "punif", params = list(), draw = function(n) runif(n)),
  list(name = "gamma(2)", y = "pgamma", params = list(2), draw = function(n) rgamma(n, 2)),
  list(name = "t(5)", y = "pt", params = list(5), draw = function(n) rt(n, 5)),
  list(name = "normal, fitted", y = "pnorm", fit = TRUE, draw = function(n) rnorm(n, 3, 2)),
  list(name = "exponential, fitted", y = "pexp", fit = TRUE, draw = function(n) rexp(n, 4)),
  list(name = "Weibull, fitted", y = "pweibull", fit = TRUE, draw = function(n) rweibull(n, 1.5, 2))
)
chosen <- if (length(args) >= 3) eval(parse(text = args[[3]])) else seq_along(designs)
offset <- if (length(args) >= 4) as.integer(args[[4]]) else 0L
file <- if (length(args) >= 5) args[[5]] else "tools/results/one-sample-size.csv"
RNGkind("L'Ecuyer-CMRG")
options(sorvane.threads = 1L)
rows <- list()
for (d in chosen) for (n in sizes) {
  design <- designs[[d]]
  set.seed(41000 + 100 * d + match(n, sizes) + 10000 * offset)
  chunks <- split(seq_len(sets), rep_len(seq_len(cores), sets))
  started <- proc.time()[["elapsed"]]
  p <- unlist(parallel::mclapply(chunks, function(chunk) {
    vapply(chunk, function(i) {
      x <- design$draw(n)
      if (isTRUE(design$fit)) teststat_test(x, design$y, fit = TRUE)$p.value else
        do.call(teststat_test, c(list(x, design$y), design$params))$p.value
    }, double(1))
  }, mc.cores = cores, mc.set.seed = TRUE))
  levels <- c(0.01, 0.05, 0.1)
  size <- vapply(levels, function(a) mean(p <= a), double(1))
  rows[[length(rows) + 1L]] <- data.frame(
    law = design$name, n = n, data_sets = sets, size_1 = size[[1]], size_5 = size[[2]],
    size_10 = size[[3]], within_2se = all(abs(size - levels) <= 2 * sqrt(levels * (1 - levels) / sets)),
    seconds = round(proc.time()[["elapsed"]] - started, 1))
  print(rows[[length(rows)]])
}
out <- do.call(rbind, rows)
if (file.exists(file)) {
  old <- utils::read.csv(file, stringsAsFactors = FALSE)
  old <- old[!paste(old$law, old$n) %in% paste(out$law, out$n), ]
  out <- rbind(old, out)
}
out <- out[order(match(out$law, vapply(designs, `[[`, "", "name")), out$n), ]
write.csv(out, file, row.names = FALSE)
