# Does a third exact moment bring the one-sample limiting law closer to simulation at small n?
# The law matched to two exact moments, a + b Q, has the skewness of the limit Q; a three-moment
# match changes the top weight lambda_1 to lambda_1 (1 + delta) so that Q' has the exact
# skewness of T1 at n, then matches a + b Q' to the exact mean and variance. Both are compared
# with the shares of simulated samples in tools/results/one-sample-accuracy.csv (the same q).
# Writes tools/results/one-sample-third-moment.md.
#   R_LIBS=.lib/default:.lib/deps Rscript tools/one-sample-third-moment.R
library(Sorvane)
source(file.path("tools", "results.R"))
ns <- asNamespace("Sorvane")
acc <- utils::read.csv(file.path("tools", "results", "one-sample-accuracy.csv"),
                       stringsAsFactors = FALSE)
laws <- list("pnorm()" = list("pnorm", list()), "pexp()" = list("pexp", list()),
             "punif()" = list("punif", list()), "pgamma(shape = 2)" = list("pgamma", list(2)),
             "pt(df = 5)" = list("pt", list(5)), "plogis()" = list("plogis", list()),
             "plnorm(meanlog = 0, sdlog = 0.5)" = list("plnorm", list(0, 0.5)))
cumulants <- function(l) c(sum(l), 2 * sum(l^2), 8 * sum(l^3))
rows <- list()
for (name in unique(acc$law)) for (n in unique(acc$n[acc$law == name])) {
  case <- laws[[name]]
  law <- ns$one_sample_law(case[[1]], as.name(case[[1]]), case[[2]], numeric(), globalenv(), NULL)
  limit <- ns$cached_limit_law(law, FALSE)
  m <- ns$one_sample_moments(law, n)
  mu <- m[["expectation"]]
  v <- m[["variance"]]
  skew <- (m[["moment3"]] - 3 * mu * v - mu^3) / v^1.5
  weights <- function(delta) replace(limit$values, 1L, limit$values[[1L]] * (1 + delta))
  skew_of <- function(delta) {
    k <- cumulants(weights(delta))
    k[[3]] / k[[2]]^1.5
  }
  delta <- stats::uniroot(function(d) skew_of(d) - skew, c(-0.9, 20), tol = 1e-12)$root
  shifted <- list(values = weights(delta), rest = limit$rest)
  k <- cumulants(shifted$values)
  b <- sqrt(v / k[[2]])
  a <- mu - b * (k[[1]] + limit$rest)
  cells <- acc[acc$law == name & acc$n == n, ]
  for (i in seq_len(nrow(cells))) {
    q <- stats::uniroot(function(q) ns$limit_log_upper_tail(q, limit) - log(cells$limit_p[[i]]),
                        c(limit$rest + 1e-9, 100), tol = 1e-12)$root
    p3 <- exp(ns$limit_log_upper_tail((q - a) / b, shifted))
    rows[[length(rows) + 1L]] <- data.frame(
      law = name, n = n, limit_p = cells$limit_p[[i]], simulated_p = cells$simulated_p[[i]],
      se = cells$se[[i]] / cells$simulated_p[[i]], skewness = skew,
      limit_skewness = skew_of(0), delta = delta, two = cells$matched_error[[i]],
      three = p3 / cells$simulated_p[[i]] - 1)
  }
}
out <- do.call(rbind, rows)
pct <- function(x) sprintf("%.1f", 100 * x)
worst <- function(col, p) pct(max(abs(out[[col]][out$limit_p == p])))
write_result("one-sample-third-moment", c(
  "| law | n | limiting-law p | simulated share | its relative SE (%) | skewness of T1 | of the limit | delta | 2 moments (%) | 3 moments (%) |",
  "|---|---|---|---|---|---|---|---|---|---|",
  sprintf("| %s | %d | %s | %s | %s | %.3f | %.3f | %.3f | %s | %s |", out$law, out$n,
          format(out$limit_p), signif(out$simulated_p, 3), pct(out$se), out$skewness,
          out$limit_skewness, out$delta, pct(out$two), pct(out$three)),
  "",
  sprintf(paste("Largest relative error, two moments / three: %s / %s %% at 1e-2, %s / %s %% at",
                "1e-3, %s / %s %% at 1e-4 (the reference's own relative SE there 7 to 13 %%);",
                "median over the cells %s / %s %%. The third moment costs a little at 1e-2 and",
                "gains much further out: \"auto\" takes it."),
          worst("two", 1e-2), worst("three", 1e-2), worst("two", 1e-3), worst("three", 1e-3),
          worst("two", 1e-4), worst("three", 1e-4), pct(stats::median(abs(out$two))),
          pct(stats::median(abs(out$three))))))
