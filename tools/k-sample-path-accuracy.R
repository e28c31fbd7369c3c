# How the share of assignments reaching T_k summed over their lattice paths
# (src/k_sample_paths.cpp) does as a p-value, and what it costs: its relative error by band of
# p at 16, 32 and 64 grid points to the mean of T_k against
# - exact enumeration of all assignments (3 x 5, 3 x 6, 4 x 4),
# - else the exact tail count by branch and bound where it finishes within its budget,
# - else long runs of random assignments (1e6 draws, 1e7 more where fewer than 2000 reach T_k,
#   and 1e8 more where 10 to 999 of those 1.1e7 do),
# and, where none of them resolves p (fewer than 100 of 1.1e7 draws and a tail count that does
# not finish), against the share itself on a grid of 256 points to the mean, whose own error is
# measured where the others resolve p. Data: normal (null, and one sample shifted by 0.3 to
# 1.5 sd), exponential, lognormal and rounded (one decimal: ties) values, one sample shifted.
# The column "extrapolated" is (4 s_64 - s_32) / 3, the grid's error taken as proportional to
# the square of its width. Then the time of 300 shares of 3 x 10 normal values, one sample
# shifted by 0.3 sd, against 300 calls of kruskal.test().
#
# Run from the package's root with the package installed (about 15 minutes, 3 threads):
#   R_LIBS=.lib/default:.lib/deps Rscript tools/k-sample-path-accuracy.R
suppressPackageStartupMessages(library(Sorvane))
source(file.path("tools", "results.R"))
options(sorvane.threads = 3)
set.seed(4040)
grids <- c(16, 32, 64)
fine_grid <- 256

assignments <- function(sizes) exp(lfactorial(sum(sizes)) - sum(lfactorial(sizes)))

# The most states of one step (the routine holds two steps' grids, of at most 2^26 cells), and
# so the most grid points a design allows, at most 2^16.
step_states <- function(sizes) {
  steps <- 1
  for (n in sizes) steps <- stats::convolve(steps, rep(1, n + 1), type = "open")
  max(round(steps))
}
most_grid <- function(sizes) min(2^16, floor(2^26 / step_states(sizes)) - 2)

draw_values <- function(kind, sizes, shift) {
  n <- sum(sizes)
  moved <- shift * rep(c(1, 0), c(sizes[[1]], n - sizes[[1]]))
  switch(kind,
         normal = rnorm(n) + moved,
         exponential = rexp(n) + moved,
         lognormal = exp(rnorm(n) + moved),
         rounded = round(rnorm(n) + moved, 1))
}

# Seconds per call of f(), over enough calls to take about 20 ms.
seconds_per_call <- function(f) {
  once <- system.time(f())[["elapsed"]]
  reps <- max(1, min(200, ceiling(0.02 / max(once, 1e-5))))
  system.time(for (i in seq_len(reps)) f())[["elapsed"]] / reps
}

tail_budget <- 1e8

reference_of <- function(values, sizes) {
  total <- assignments(sizes)
  if (total <= 1e8) {
    seconds <- system.time(count <- .Call(Sorvane:::`_Sorvane_KSampleExactCount`, values, sizes))
    return(list(p = count / total, se = 0, kind = "exact", ms = 1000 * seconds[["elapsed"]]))
  }
  draws <- 1e6
  seconds <- system.time(hits <- .Call(Sorvane:::`_Sorvane_KSampleRandomCount`, values, sizes,
                                       as.integer(draws)))[["elapsed"]]
  ms_per_million <- 1000 * seconds
  if (hits < 2000) {
    hits <- hits + .Call(Sorvane:::`_Sorvane_KSampleRandomCount`, values, sizes, 1e7L)
    draws <- draws + 1e7
  }
  if (hits >= 10 && hits < 1000) {
    hits <- hits + .Call(Sorvane:::`_Sorvane_KSampleRandomCount`, values, sizes, 1e8L)
    draws <- draws + 1e8
  }
  p <- hits / draws
  if (hits >= 100) {
    return(list(p = p, se = sqrt((1 - p) / (p * draws)), kind = "random", ms = ms_per_million))
  }
  seconds <- system.time(counted <- Sorvane:::k_sample_tail_count(values, sizes, tail_budget))
  if (counted$finished) {
    return(list(p = exp(counted$log_count - log(total)), se = 0, kind = "tail count",
                ms = 1000 * seconds[["elapsed"]]))
  }
  list(p = NA_real_, se = NA_real_, kind = "grid of 256", ms = 1000 * seconds[["elapsed"]])
}

one_set <- function(design, kind, shift) {
  sizes <- as.integer(design)
  values <- draw_values(kind, sizes, shift)
  most <- most_grid(sizes)
  reference <- reference_of(values, sizes)
  fine <- Sorvane:::k_sample_path_tail_share(values, sizes, fine_grid, most)
  if (is.na(reference$p)) reference$p <- fine$share
  shares <- vapply(grids, function(b) Sorvane:::k_sample_path_tail_share(values, sizes, b, most)$share, 0)
  ms <- vapply(grids, function(b) {
    1000 * seconds_per_call(function() Sorvane:::k_sample_path_tail_share(values, sizes, b, most))
  }, 0)
  extrapolated <- (4 * shares[[3]] - shares[[2]]) / 3
  # how smooth T_k is: the largest share of its variance that one gap carries, and the share of
  # values tied with another
  pass <- Sorvane:::k_sample_pass(values, sizes)
  data.frame(design = paste(length(sizes), "x", sizes[[1]]), states = prod(sizes + 1),
             kind = kind, shift = shift, top_share = pass$top_share,
             tied = mean(duplicated(values) | duplicated(values, fromLast = TRUE)),
             reference = reference$p, reference_se = reference$se,
             reference_kind = reference$kind, reference_ms = reference$ms,
             fine_error = if (reference$kind == "grid of 256") NA else fine$share / reference$p - 1,
             error_16 = shares[[1]] / reference$p - 1, error_32 = shares[[2]] / reference$p - 1,
             error_64 = shares[[3]] / reference$p - 1,
             error_extrapolated = extrapolated / reference$p - 1,
             ms_16 = ms[[1]], ms_32 = ms[[2]], ms_64 = ms[[3]])
}

designs <- list(c(5, 5, 5), c(6, 6, 6), c(4, 4, 4, 4),
                c(10, 10, 10), c(20, 20, 20), c(10, 10, 10, 10), c(8, 8, 8, 8, 8))
# per design: normal null and shifted, the other kinds shifted
plan <- rbind(
  expand.grid(kind = "normal", shift = c(0, 0.3, 0.6, 1, 1.5, 2, 2.5), rep = 1:2,
              stringsAsFactors = FALSE),
  expand.grid(kind = c("exponential", "lognormal", "rounded"), shift = c(0.3, 0.8, 1.5, 2.2),
              rep = 1:2, stringsAsFactors = FALSE))
rows <- list()
for (design in designs) {
  # the shifts in sd of the samples of 10 values: smaller samples, larger shifts, and larger
  # ones smaller, so that p spans the bands at every size
  scale <- sqrt(10 / design[[1]])
  for (i in seq_len(nrow(plan))) {
    rows[[length(rows) + 1]] <- one_set(design, plan$kind[[i]], plan$shift[[i]] * scale)
  }
  message(paste(design, collapse = " + "), " done")
}
r <- do.call(rbind, rows)
utils::write.csv(r, file.path("tools", "results", "k-sample-path-accuracy.csv"), row.names = FALSE)

bands <- c("above 1e-2", "[1e-4, 1e-2)", "[1e-6, 1e-4)", "below 1e-6")
r$band <- factor(as.character(cut(r$reference, c(0, 1e-6, 1e-4, 1e-2, Inf), right = FALSE,
                                  labels = rev(bands))), levels = bands)
percent <- function(e) sprintf("%.1f %%", 100 * e)
largest_median <- function(e) sprintf("%s (%s)", percent(max(abs(e))), percent(stats::median(abs(e))))

by_band <- c(
  "| design | states | reference | band | sets | 16 points | 32 points | 64 points | extrapolated | 256 points |",
  "|---|---:|---|---|---:|---:|---:|---:|---:|---:|")
for (key in split(r, list(r$band, r$reference_kind, factor(r$design, unique(r$design))),
                  drop = TRUE)) {
  fine <- key$fine_error[!is.na(key$fine_error)]
  by_band <- c(by_band, sprintf(
    "| %s | %d | %s | %s | %d | %s | %s | %s | %s | %s |", key$design[[1]], key$states[[1]],
    key$reference_kind[[1]], key$band[[1]], nrow(key), largest_median(key$error_16),
    largest_median(key$error_32), largest_median(key$error_64),
    largest_median(key$error_extrapolated), if (length(fine)) largest_median(fine) else "-"))
}

resolved <- r[r$reference_kind != "grid of 256" & r$states >= 1331, ]
by_kind <- c("| data | band | sets | values tied (median) | 16 points | 32 points | 64 points | extrapolated |",
             "|---|---|---:|---:|---:|---:|---:|---:|")
for (key in split(resolved, list(resolved$band, resolved$kind), drop = TRUE)) {
  by_kind <- c(by_kind, sprintf("| %s | %s | %d | %.2f | %s | %s | %s | %s |", key$kind[[1]],
                                key$band[[1]], nrow(key), stats::median(key$tied),
                                largest_median(key$error_16),
                                largest_median(key$error_32), largest_median(key$error_64),
                                largest_median(key$error_extrapolated)))
}

costs <- c(
  "| design | states | ms per share at 16 / 32 / 64 points (median; largest at 64) | exact enumeration ms | tail count (finished of tried; ms, median) | ms per 1e6 random assignments (3 threads) |",
  "|---|---:|---|---:|---|---:|")
for (key in split(r, factor(r$design, unique(r$design)))) {
  exact <- key$reference_ms[key$reference_kind == "exact"]
  tail_tried <- key$reference_kind %in% c("tail count", "grid of 256")
  drawn <- key$reference_ms[key$reference_kind == "random"]
  costs <- c(costs, sprintf(
    "| %s | %d | %.2f / %.2f / %.2f; %.2f | %s | %s | %s |", key$design[[1]], key$states[[1]],
    stats::median(key$ms_16), stats::median(key$ms_32), stats::median(key$ms_64), max(key$ms_64),
    if (length(exact)) sprintf("%.0f", stats::median(exact)) else "-",
    if (any(tail_tried)) sprintf("%d of %d; %.0f", sum(key$reference_kind == "tail count"),
                                 sum(tail_tried), stats::median(key$reference_ms[tail_tried])) else "-",
    if (length(drawn)) sprintf("%.0f", stats::median(drawn)) else "-"))
}

# The 256-point share where random assignments cannot check it: against the tail count with a
# budget of 2e9 nodes (about 20 s) on 3 x 10 values far in the tail
deep <- list()
for (kind in c("normal", "exponential", "lognormal")) {
  found <- 0
  while (found < 3) {
    sizes <- c(10L, 10L, 10L)
    values <- draw_values(kind, sizes, runif(1, 1.5, 3))
    fine <- Sorvane:::k_sample_path_tail_share(values, sizes, fine_grid, 2^16)$share
    if (fine > 1e-4 || fine < 1e-8) next
    found <- found + 1
    counted <- Sorvane:::k_sample_tail_count(values, sizes, 2e9)
    if (!counted$finished) next
    exact <- exp(counted$log_count - log(assignments(sizes)))
    shares <- vapply(c(32, 64, fine_grid), function(b) {
      Sorvane:::k_sample_path_tail_share(values, sizes, b, 2^16)$share
    }, 0)
    deep[[length(deep) + 1]] <- data.frame(kind = kind, exact = exact,
                                           error = t(shares / exact - 1))
  }
}
deep <- do.call(rbind, deep)
deep_lines <- c("| data | exact p (tail count) | 32 points | 64 points | 256 points |",
                "|---|---:|---:|---:|---:|")
for (i in seq_len(nrow(deep))) {
  deep_lines <- c(deep_lines, sprintf("| %s | %.3g | %s | %s | %s |", deep$kind[[i]],
                                      deep$exact[[i]], percent(deep$error.1[[i]]),
                                      percent(deep$error.2[[i]]), percent(deep$error.3[[i]])))
}

# 300 tests of 3 x 10, one sample shifted by 0.3 sd: the share alone, on one thread, against
# kruskal.test() on the same data
options(sorvane.threads = 1)
sizes <- c(10L, 10L, 10L)
group <- factor(rep(1:3, sizes))
sets <- lapply(1:300, function(i) rnorm(30) + rep(c(0.3, 0, 0), sizes))
loop_seconds <- function(f) {
  min(replicate(5, system.time(for (v in sets) f(v))[["elapsed"]]))
}
kruskal <- loop_seconds(function(v) stats::kruskal.test(v, group))
timing <- c("| 300 calls on 3 x 10, shift 0.3 sd | seconds (best of 5) | / kruskal.test() |",
            "|---|---:|---:|")
for (b in grids) {
  s <- loop_seconds(function(v) Sorvane:::k_sample_path_tail_share(v, sizes, b, 2^16))
  timing <- c(timing, sprintf("| share at %d points to the mean | %.4f | %.2f |", b, s, s / kruskal))
}
gamma <- loop_seconds(function(v) teststat_test(v ~ group, method = "gamma"))
timing <- c(timing,
            sprintf("| teststat_test(method = \"gamma\") | %.4f | %.2f |", gamma, gamma / kruskal),
            sprintf("| kruskal.test() | %.4f | 1 |", kruskal))

write_result("k-sample-path-accuracy", c(
  sprintf("Sorvane %s, %s; %d data sets (%s).", utils::packageVersion("Sorvane"),
          R.version.string, nrow(r), format(Sys.Date())),
  "",
  "Relative error of the share over the assignments' paths, largest (median), by design, the",
  "reference that resolved p and its band. References: exact enumeration; the tail count",
  sprintf("(budget %.0e nodes) where it finished; random assignments (1e6; 1.1e7 where fewer", tail_budget),
  "than 2000 of 1e6 reached T_k; 1.11e8 where 10 to 999 of 1.1e7 did: relative SE at most",
  "about 10 %, 3 % from 1000 hits on); else the share on a grid of 256 points to the mean. The",
  "last column is the 256-point share's own error against the other references.",
  "", by_band,
  "", "The 256-point share against exact tail counts where random assignments do not reach:",
  "", deep_lines,
  "", "By kind of data, over the sets of 30 values or more with a reference other than the",
  "256-point grid:",
  "", by_kind,
  "", "Cost per call (one thread) against the references' cost:",
  "", costs,
  "", timing))
