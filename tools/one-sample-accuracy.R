# The relative error of the one-sample test's "auto" p-value (the limiting law) against long
# simulation from F0: for each law and n, the statistics q at which the limiting law gives
# p = 1e-2, 1e-3 and 1e-4 are found, and the share of M samples drawn from F0 (the package's
# compiled simulation, the same draws for every q) with a T1 at least q is the reference.
# The column matched_error is that of the limiting law shifted and scaled to the exact mean and
# variance of T1 at n (teststat_null_moments()), to measure whether matching them improves it;
# matched3_error that of the law "auto" takes, matched to the third exact moment too
# (tools/one-sample-third-moment.R).
# Writes tools/results/one-sample-accuracy.csv.
#   R_LIBS=.lib/default:.lib/deps Rscript tools/one-sample-accuracy.R [M] [sizes] [p] [laws] [output]
# The table in the validation vignette was run as 1e6 20,50 (about 12 minutes on 4 threads, the
# gamma and t drawn on one; every draw integrates over the law's 130 breakpoints too), and
# further out as 1e8 20 1e-5 1:2 one-sample-accuracy-far.csv (about 20 minutes).
library(Sorvane)
args <- commandArgs(trailingOnly = TRUE)
M <- if (length(args) >= 1) as.numeric(args[[1]]) else 2e6
sizes <- if (length(args) >= 2) as.integer(strsplit(args[[2]], ",")[[1]]) else c(20L, 50L)
options(sorvane.threads = 4L)
laws <- list(list("pnorm", list()), list("pexp", list()), list("punif", list()),
             list("pgamma", list(2)), list("pt", list(5)), list("plogis", list()),
             list("plnorm", list(0, 0.5)))
targets <- if (length(args) >= 3) as.numeric(strsplit(args[[3]], ",")[[1]]) else c(1e-2, 1e-3, 1e-4)
if (length(args) >= 4) laws <- laws[eval(parse(text = args[[4]]))]
output <- if (length(args) >= 5) args[[5]] else "one-sample-accuracy.csv"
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
write.csv(out, file.path("tools", "results", output), row.names = FALSE)
