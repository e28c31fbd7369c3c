# The effect size of teststat_test(): the bias of `estimate` and the coverage of its bootstrap
# percentile interval (conf.int = TRUE, 95 %, B = 999 resamples) of the population distance
# integral of (F - G)^2 dt, by seeded simulation on shift, scale and skewed designs; the
# population distance by numerical integration. Prints and stores the table of the validation
# vignette. Run from the package's root with the package installed:
#   Rscript tools/effect-size-coverage.R
library(Sorvane)
source(file.path("tools", "results.R"))
options(sorvane.threads = 1L)
set.seed(20270103)
reps <- 1000
designs <- list(
  "N(0, 1) against N(0.5, 1)" = list(x = function(n) rnorm(n), y = function(n) rnorm(n, 0.5),
                                     F = pnorm, G = function(t) pnorm(t, 0.5)),
  "N(0, 1) against N(1, 1)" = list(x = function(n) rnorm(n), y = function(n) rnorm(n, 1),
                                   F = pnorm, G = function(t) pnorm(t, 1)),
  "N(0, 1) against N(0, 2)" = list(x = function(n) rnorm(n), y = function(n) rnorm(n, 0, 2),
                                   F = pnorm, G = function(t) pnorm(t, 0, 2)),
  "Exp(1) against Exp(0.5)" = list(x = function(n) rexp(n), y = function(n) rexp(n, 0.5),
                                   F = pexp, G = function(t) pexp(t, 0.5))
)
sizes <- c(20, 50, 200)
distance <- function(d) {
  stats::integrate(function(t) (d$F(t) - d$G(t))^2, -Inf, Inf, rel.tol = 1e-10)$value
}
lines <- c(
  "| design | p = q | distance | mean estimate | coverage of the 95 % interval |",
  "|---|---:|---:|---:|---:|")
for (name in names(designs)) {
  d <- designs[[name]]
  truth <- distance(d)
  for (n in sizes) {
    runs <- replicate(reps, {
      r <- teststat_test(d$x(n), d$y(n), method = "gamma", conf.int = TRUE, B = 999)
      c(r$estimate[[1]], r$conf.int[[1]] <= truth && truth <= r$conf.int[[2]])
    })
    lines <- c(lines, sprintf("| %s | %d | %.4f | %.4f | %.3f |", name, n, truth,
                              mean(runs[1, ]), mean(runs[2, ])))
  }
}
write_result("effect-size-coverage", lines)
