# The relative error of the one-sample test's "auto" p-value (the limiting law) against long
# simulation from F0: for each law and n, the statistics q at which the limiting law gives
# p = 1e-2, 1e-3 and 1e-4 are found, and the share of M samples drawn from F0 (the package's
# compiled simulation, the same draws for every q) with a T1 at least q is the reference.
# The column matched_error is that of the limiting law shifted and scaled to the exact mean and
# variance of T1 at n (teststat_null_moments()), to measure whether matching them improves it;
# matched3_error that of the law "auto" takes, matched to the third exact moment too
# (tools/one-sample-third-moment.R).
# Writes tools/results/one-sample-accuracy.csv.
#   R_LIBS=.lib/default:.lib/deps Rscript tools/one-sample-accuracy.R [M] [sizes]
# The table in the validation vignette was run as 1e6 20 (about 4 minutes on 4 threads; every
# draw of 20 values integrates over the law's 130 breakpoints too).
library(Sorvane)
args <- commandArgs(trailingOnly = TRUE)
M <- if (length(args) >= 1) as.numeric(args[[1]]) else 2e6
sizes <- if (length(args) >= 2) as.integer(strsplit(args[[2]], ",")[[1]]) else c(20L, 50L)
options(sorvane.threads = 4L)
laws <- list(list("pnorm", list()), list("pexp", list()), list("punif", list()),
             list("pgamma", list(2)), list("pt", list(5)), list("plogis", list()),
             list("plnorm", list(0, 0.5)))
targets <- c(1e-2, 1e-3, 1e-4)
rows <- list()
for (law_case in laws) for (n in sizes) {
  law <- Sorvane:::one_sample_law(law_case[[1]], as.name(law_case[[1]]), law_case[[2]], numeric(),
                                  globalenv(), NULL)
  limit <- Sorvane:::cached_limit_law(law, FALSE)
  breaks <- Sorvane:::law_breaks(law)
  exact <- Sorvane:::one_sample_moments(law, n)
  b <- sqrt(exact[["variance"]] / (2 * sum(limit$values^2)))
  a <- exact[["expectation"]] * (1 - b)
  m3 <- Sorvane:::matched_tail_law(law, n)
  for (p in targets) {
    q <- uniroot(function(q) Sorvane:::limit_log_upper_tail(q, limit) - log(p),
                 c(limit$rest + 1e-9, 100 * sum(limit$values) + 50), tol = 1e-12)$root
    set.seed(4141 + n)
    o <- .Call(Sorvane:::`_Sorvane_OneSampleSimulation`, n, as.integer(law$compiled[[1]]),
               law$compiled[2:3], breaks, law$support, q, M, Inf)
    share <- o[[1]] / o[[2]]
    rows[[length(rows) + 1L]] <- data.frame(
      law = Sorvane:::format_parameters(law$params), name = law_case[[1]], n = n, M = M,
      limit_p = p, simulated_p = share, se = sqrt(share * (1 - share) / M),
      relative_error = p / share - 1,
      matched_error = exp(Sorvane:::limit_log_upper_tail((q - a) / b, limit)) / share - 1,
      matched3_error = exp(Sorvane:::limit_log_upper_tail((q - m3$a) / m3$b, m3)) / share - 1)
    print(rows[[length(rows)]])
  }
}
out <- do.call(rbind, rows)
out$law <- sprintf("%s(%s)", out$name, out$law)
out$name <- NULL
write.csv(out, "tools/results/one-sample-accuracy.csv", row.names = FALSE)
