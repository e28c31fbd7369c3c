# The estimate over exchanges (src/exchange_sampling.cpp) and the p-values of "auto", to the bit,
# on seeded designs: a fingerprint of a build, so that a change meant to keep every result (a
# function cut into parts, a shared sort) can be checked against the build before it. The
# designs cover every part of the estimate: tilted and untilted exchanges, draws by index and by
# block (few distinct values), equal sizes (the folded law), splits drawn whole (every value
# distinct), and budgets that stop it before its target; then "auto" on two and k samples, where
# it takes the estimate, the tail count, the fitted laws or the exact p-value.
# Run from the package's root with the package installed:
#   Rscript tools/exchange-bits.R NAME          writes tools/results/NAME.csv
#   Rscript tools/exchange-bits.R NAME OTHER    and reports every row where it differs from OTHER
library(Sorvane)
ns <- asNamespace("Sorvane")
args <- commandArgs(trailingOnly = TRUE)
name <- if (length(args) >= 1) args[[1]] else "exchange-bits"
other <- if (length(args) >= 2) args[[2]] else NA
options(sorvane.threads = 1)

bits <- function(v) sprintf("%a", as.double(v))

designs <- expand.grid(
  p = c(3, 8, 20, 40), q = c(20, 40, 150), kind = c("normal", "lognormal", "rounded", "coarse"),
  shift = c(0.8, 1.6), stringsAsFactors = FALSE
)
draw <- function(kind, k) {
  switch(kind,
         normal = rnorm(k),
         lognormal = rlnorm(k),
         rounded = round(rnorm(k), 1),
         coarse = round(rnorm(k)))  # few distinct values: the draws by block
}
rows <- list()
for (i in seq_len(nrow(designs))) {
  d <- designs[i, ]
  set.seed(1000 + i)
  x <- draw(d$kind, d$p) + d$shift
  y <- draw(d$kind, d$q)
  for (budget in c(2^16, 2^22)) {
    set.seed(7 * i + budget %% 97)
    e <- ns$exchange_tail_estimate(x, y, budget, 0.03, 1e4, 0.07)
    rows[[length(rows) + 1]] <- data.frame(
      case = sprintf("exchanges %d + %d %s shift %.1f budget 2^%d", d$p, d$q, d$kind, d$shift,
                     log2(budget)),
      value = paste(bits(c(e$log_p, e$relative_se, e$draws, e$hits)), collapse = " "))
  }
}
# three values only, where a split is drawn by a hypergeometric draw per block (m above 32
# blocks)
for (i in 1:12) {
  set.seed(2000 + i)
  p <- c(150, 200, 300)[(i - 1) %% 3 + 1]
  q <- c(200, 300)[(i - 1) %% 2 + 1]
  x <- sample(0:2, p, replace = TRUE, prob = c(0.2, 0.3, 0.5))
  y <- sample(0:2, q, replace = TRUE, prob = c(0.35, 0.3, 0.35))
  set.seed(i)
  e <- ns$exchange_tail_estimate(x, y, 2^22, 0.03, 1e4, 0.07)
  rows[[length(rows) + 1]] <- data.frame(
    case = sprintf("exchanges %d + %d three values seed %d", p, q, 2000 + i),
    value = paste(bits(c(e$log_p, e$relative_se, e$draws, e$hits)), collapse = " "))
}
# the tail counts over assignments of k samples: bounds over the vectors of counts (a large
# budget) and sample by sample (a budget below the vectors' cells), tied values and not
for (i in 1:24) {
  set.seed(3000 + i)
  sizes <- list(c(8L, 8L, 8L), c(5L, 9L, 12L), c(4L, 4L, 4L, 4L, 4L, 4L), c(12L, 12L, 12L))[[(i - 1) %% 4 + 1]]
  values <- rnorm(sum(sizes)) + rep(c(3, 0, 1.5, 0, 1, 0.5)[seq_along(sizes)], sizes)
  if (i > 12) values <- round(values, 1)
  joint <- prod(sizes + 1)
  for (budget in c(1e7, 1.5 * joint)) {
    k <- ns$k_sample_tail_count(values, sizes, budget)
    rows[[length(rows) + 1]] <- data.frame(
      case = sprintf("tail count %s seed %d budget %g", paste(sizes, collapse = " + "), 3000 + i,
                     budget),
      value = paste(bits(c(k$count, k$log_count, k$finished, k$nodes)), collapse = " "))
  }
}
# "auto" on shifted data, where the small p-values and the tail methods are
auto_cases <- list(
  list(p = 300, q = 300, make = function(p, q) list(rexp(p, 1), rexp(q, 1.1)), seeds = 1:40),
  list(p = 30, q = 30, make = function(p, q) list(rnorm(p, 0.3), rnorm(q)), seeds = 1:60),
  list(p = 12, q = 40, make = function(p, q) list(rlnorm(p) + 1, rlnorm(q)), seeds = 1:40),
  list(p = 20, q = 27, make = function(p, q) list(round(rnorm(p) + 1.5, 1), round(rnorm(q), 1)),
       seeds = 1:40),
  list(p = 6, q = 7, make = function(p, q) list(rnorm(p, 1), rnorm(q)), seeds = 1:20)
)
for (a in auto_cases) {
  for (s in a$seeds) {
    set.seed(s)
    z <- a$make(a$p, a$q)
    r <- teststat_test(z[[1]], z[[2]])
    rows[[length(rows) + 1]] <- data.frame(
      case = sprintf("auto %d + %d seed %d", a$p, a$q, s),
      value = paste(r$method, bits(c(r$statistic, r$p.value))))
  }
}
for (s in 1:40) {
  set.seed(s)
  z <- list(rnorm(10, 0.3 * (s %% 3)), rnorm(10), rnorm(10))
  r <- teststat_test(z)
  rows[[length(rows) + 1]] <- data.frame(case = sprintf("auto 3 x 10 seed %d", s),
                                         value = paste(r$method, bits(c(r$statistic, r$p.value))))
}
out <- do.call(rbind, rows)
file <- file.path("tools", "results", paste0(name, ".csv"))
write.csv(out, file, row.names = FALSE)
cat(nrow(out), "rows written to", file, "\n")
if (!is.na(other)) {
  before <- read.csv(file.path("tools", "results", paste0(other, ".csv")), stringsAsFactors = FALSE)
  stopifnot(identical(before$case, out$case))
  differ <- which(before$value != out$value)
  cat(length(differ), "of", nrow(out), "rows differ from", other, "\n")
  for (k in differ) cat(out$case[[k]], "\n  ", before$value[[k]], "\n  ", out$value[[k]], "\n")
}
