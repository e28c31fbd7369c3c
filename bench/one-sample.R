# The one-sample test's speed targets against its peers on the same data: a loop of small
# tests against ks.test(x, "pnorm"), one test of 10^6 values, and the normality check with
# fitted parameters against energy's normal.test() by parametric bootstrap. Sourced by
# bench/run.R, whose target(), ratio() and compare() it uses.

set.seed(41)
xs <- replicate(2000, stats::rnorm(100), simplify = FALSE)
t <- compare(list(
  ours = function() for (x in xs) teststat_test(x, "pnorm"),
  ks = function() for (x in xs) stats::ks.test(x, "pnorm")), runs = 3)
target("2000 one-sample tests of 100 against pnorm: time / the ks.test() loop",
       ratio(t[["ours"]] / t[["ks"]]), "<= 2x", t[["ours"]] / t[["ks"]] <= 2,
       user = c("2000 one-sample tests of 100 values against `\"pnorm\"` in a loop",
                "`ks.test(x, \"pnorm\")`"))

big <- stats::rnorm(1e6)
t <- compare(list(ours = function() teststat_test(big, "pnorm"),
                  ks = function() stats::ks.test(big, "pnorm")), runs = 3)
target("one-sample test of 10^6 values against pnorm: time / ks.test()",
       ratio(t[["ours"]] / t[["ks"]]), "<= 1x", t[["ours"]] / t[["ks"]] <= 1,
       sprintf("(%.3f s)", t[["ours"]]),
       user = c("one one-sample test of 10^6 values against `\"pnorm\"`", "`ks.test(x, \"pnorm\")`"))
rm(big)

if (requireNamespace("energy", quietly = TRUE)) {
  x <- stats::rnorm(100)
  t <- compare(list(ours = function() teststat_test(x, "pnorm", fit = TRUE),
                    energy = function() energy::normal.test(x, R = 999)), runs = 3)
  target("normality, fitted, n = 100: time / energy::normal.test(R = 999)",
         ratio(t[["ours"]] / t[["energy"]]), "<= 0.05x", t[["ours"]] / t[["energy"]] <= 0.05,
         user = c("a normality check of 100 values with fitted parameters",
                  "`energy::normal.test(x, R = 999)`"))
} else {
  cat("energy is not installed: the target of the fitted normality check is skipped\n")
}
