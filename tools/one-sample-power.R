# The power of the one-sample test at n = 50 and the 5 % level beside its peers, on seeded data
# sets: against N(0, 1) with known parameters (shift, scale and shape alternatives) beside
# ks.test(), goftest's cvm.test() and ad.test(); and normality with fitted parameters (shape
# alternatives) beside energy's normal.test() (parametric bootstrap, R = 199), goftest's tests
# with estimated = TRUE (Braun's adjustment), nortest's cvm.test(), ad.test() and lillie.test(). Writes tools/results/one-sample-power-known.csv
# and one-sample-power-fitted.csv.
#   R_LIBS=.lib/default:.lib/deps Rscript tools/one-sample-power.R [data sets per cell]
library(Sorvane)
args <- commandArgs(trailingOnly = TRUE)
sets <- if (length(args) >= 1) as.integer(args[[1]]) else 1000L
n <- 50L
cores <- 4L
known <- list(
  "null, N(0, 1)" = function() rnorm(n),
  "shift, N(0.4, 1)" = function() rnorm(n, 0.4),
  "scale, N(0, 1.4^2)" = function() rnorm(n, 0, 1.4),
  "shape, t(3) / sqrt(3)" = function() rt(n, 3) / sqrt(3),
  "shape, exp(1) - 1" = function() rexp(n) - 1)
fitted <- list(
  "null, N(3, 2^2)" = function() rnorm(n, 3, 2),
  "t(4)" = function() rt(n, 4),
  "lognormal(0, 0.5)" = function() rlnorm(n, 0, 0.5),
  "uniform" = function() runif(n),
  "chi-squared(8)" = function() rchisq(n, 8))
known_tests <- list(
  Sorvane = function(x) teststat_test(x, "pnorm")$p.value,
  ks.test = function(x) ks.test(x, "pnorm")$p.value,
  cvm.test = function(x) goftest::cvm.test(x, "pnorm")$p.value,
  ad.test = function(x) goftest::ad.test(x, "pnorm")$p.value)
fitted_tests <- list(
  Sorvane = function(x) teststat_test(x, "pnorm", fit = TRUE)$p.value,
  energy = function(x) energy::normal.test(x, R = 199)$p.value,
  cvm.test = function(x) goftest::cvm.test(x, "pnorm", mean = mean(x), sd = sd(x), estimated = TRUE)$p.value,
  ad.test = function(x) goftest::ad.test(x, "pnorm", mean = mean(x), sd = sd(x), estimated = TRUE)$p.value,
  "nortest::cvm.test" = function(x) nortest::cvm.test(x)$p.value,
  "nortest::ad.test" = function(x) nortest::ad.test(x)$p.value,
  lillie.test = function(x) nortest::lillie.test(x)$p.value)
RNGkind("L'Ecuyer-CMRG")
options(sorvane.threads = 1L)
rows <- list()
run <- function(kind, alternatives, tests, seed) {
  for (a in names(alternatives)) {
    set.seed(seed + match(a, names(alternatives)))
    chunks <- split(seq_len(sets), rep_len(seq_len(cores), sets))
    p <- do.call(rbind, parallel::mclapply(chunks, function(chunk) {
      t(vapply(chunk, function(i) {
        x <- alternatives[[a]]()
        vapply(tests, function(f) f(x), double(1))
      }, double(length(tests))))
    }, mc.cores = cores, mc.set.seed = TRUE))
    power <- colMeans(p <= 0.05)
    row <- data.frame(parameters = kind, alternative = a, t(power), check.names = FALSE)
    print(row)
    rows[[length(rows) + 1L]] <<- row
  }
}
run("known", known, known_tests, 4100)
known_rows <- do.call(rbind, rows)
rows <- list()
run("fitted", fitted, fitted_tests, 4200)
fitted_rows <- do.call(rbind, rows)
write.csv(known_rows, "tools/results/one-sample-power-known.csv", row.names = FALSE)
write.csv(fitted_rows, "tools/results/one-sample-power-fitted.csv", row.names = FALSE)
