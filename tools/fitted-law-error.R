# The relative error of the laws fitted to the exact moments of T over splits (the three-moment
# gamma of method = "gamma", and the chi-squared + gamma law of four moments that "auto" takes
# where a chi-squared term fits), by design (sizes, kind of data) and by band of the reference
# p-value, on shifted data: where the measured error is within the relative-error table, "auto"
# could keep the fitted law without trying a tail method.
#
# Data sets: for each design and band, data are drawn with an effect z / sqrt(pq / (p + q)) (a
# shift, or the log of a rate ratio, of one sample; k samples: the first sample shifted by
# z / sqrt(n_1)), z adapted from draw to draw so that the gamma p-value falls in the band, and a
# data set is kept where it does (the band of the table is that of the reference, not of the
# gamma). The references, with their relative standard errors:
#   * "exact": every split counted (at most 2e6 splits);
#   * "tail count": the exact count of the splits (assignments) in the tail, within 2^24 nodes;
#   * "random": random splits or assignments, as many as put the relative standard error at
#     about 1 % at the gamma p (at most 4e9 cells, about 10 s), where the gamma p is at least
#     1e-3, or at least 1e-4 and importance sampling is less precise than 5 % (two samples),
#     and wherever the count does not finish (k samples);
#   * "importance": importance sampling over exchanges from the observed split (two samples),
#     to a relative standard error of 1 % within 2^29 cells (about 2 s).
# A reference whose relative standard error exceeds a third of the band's largest allowed
# error (10 % above 1e-4, 25 % below) is left out of the table and counted.
#
# Then, with "long": 2e8 (300 + 300) or 1e8 (1000 + 1000) random splits on three threads for
# the sets there whose law's p is in [1e-5, 1e-4) and that had no usable reference ("long
# random", about a minute each).
#
# Run from the package's root with the package installed (the results of the committed run:
# 5 per band on 3 cores, about 6 minutes, then "long", about 14 minutes):
#   Rscript tools/fitted-law-error.R [per band] [cores]   (defaults 6 and 3)
#   Rscript tools/fitted-law-error.R long      (the long runs, added to the csv; then the tables)
#   Rscript tools/fitted-law-error.R summary   (the tables from the csv alone)
# Writes tools/results/fitted-law-error.md and tools/results/fitted-law-error.csv.
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
source(file.path("tests", "testthat", "helper-laws.R"))
ns <- asNamespace("Sorvane")
# "summary" as the first argument tabulates the csv of an earlier run without measuring;
# "long" adds the long random-split runs (below) to it, then tabulates
long_only <- identical(commandArgs(trailingOnly = TRUE)[1], "long")
summary_only <- identical(commandArgs(trailingOnly = TRUE)[1], "summary") || long_only
args <- if (summary_only) numeric() else as.numeric(commandArgs(trailingOnly = TRUE))
per_band <- if (length(args) >= 1) args[[1]] else 6
cores <- if (length(args) >= 2) args[[2]] else 3
quick <- length(args) >= 3 && args[[3]] == 1
options(sorvane.threads = 1)

bands <- data.frame(
  name = c("above 1e-2", "[1e-4, 1e-2)", "[1e-6, 1e-4)", "[1e-8, 1e-6)"),
  low = c(1e-2, 1e-4, 1e-6, 1e-8), high = c(1, 1e-2, 1e-4, 1e-6),
  # the relative-error table: largest and median error allowed
  most = c(0.10, 0.10, 0.25, 0.25), median = c(0.03, 0.03, 0.10, 0.10),
  z = c(1.5, 3.5, 4.8, 5.8), stringsAsFactors = FALSE)
band_of <- function(p) {
  i <- which(p >= bands$low & p < bands$high)
  if (length(i)) bands$name[[i[[1]]]] else if (p < 1e-8) "below 1e-8" else bands$name[[1]]
}

kinds <- list(
  normal = list(draw = function(n, e) rnorm(n, e)),
  exponential = list(draw = function(n, e) rexp(n, exp(e))),
  lognormal = list(draw = function(n, e) rlnorm(n, e)),
  "t(3)" = list(draw = function(n, e) rt(n, 3) + e),
  "rounded normal" = list(draw = function(n, e) round(rnorm(n, e), 1))
)
two_sizes <- list(c(10, 10), c(30, 30), c(100, 100), c(300, 300), c(1000, 1000), c(15, 60),
                  c(50, 500))
k_sizes <- list(c(10, 10, 10), c(50, 50, 50), c(20, 20, 20, 20, 20))
designs <- c(
  unlist(lapply(two_sizes, function(s) lapply(names(kinds), function(k) list(sizes = s, kind = k))),
         recursive = FALSE),
  unlist(lapply(k_sizes, function(s) lapply(c("normal", "exponential"), function(k)
    list(sizes = s, kind = k))), recursive = FALSE))
# a quick run of the small designs, to try the script
if (quick) designs <- Filter(function(d) sum(d$sizes) <= 60, designs)
design_name <- function(d) sprintf("%s %s", paste(d$sizes, collapse = " + "), d$kind)

# The samples of design d with effect z.
draw_samples <- function(d, z) {
  s <- d$sizes
  if (length(s) == 2L) {
    e <- z / sqrt(s[[1]] * s[[2]] / (s[[1]] + s[[2]]))
  } else {
    e <- z / sqrt(s[[1]])
  }
  lapply(seq_along(s), function(i) kinds[[d$kind]]$draw(s[[i]], if (i == 1L) e else 0))
}

# The fitted laws' log p-values of the samples, with what "auto" reads to choose.
fitted_laws <- function(samples, fourth = TRUE) {
  k <- length(samples)
  if (k == 2L) {
    x <- samples[[1]]; y <- samples[[2]]
    n <- length(x) + length(y)
    sums <- ns$pooled_pass(x, y)
    count <- choose(n, length(x)); log_count <- lchoose(n, length(x))
  } else {
    values <- unlist(samples); sizes <- lengths(samples)
    n <- length(values)
    sums <- ns$k_sample_pass(values, sizes)
    log_count <- lgamma(n + 1) - sum(lgamma(sizes + 1))
    count <- exp(log_count)
  }
  m <- sums$permutation
  gamma <- gamma_tail(sums$statistic, m[["mean"]], m[["variance"]], m[["third"]], count, log_count)
  chisq <- NA_real_
  if (fourth) {
    f <- if (k == 2L) ns$split_fourth_moment(x, y) else ns$k_sample_fourth_moment(values, sizes)
    law <- chisq_gamma_tail(sums$statistic, m, f, count, log_count, degrees = k - 1)
    if (!is.null(law)) chisq <- law[["log"]]
  }
  list(gamma = gamma[["log"]], chisq = chisq, top_share = sums$top_share, count = count,
       log_count = log_count, distinct_share = length(unique(unlist(samples))) / n)
}

# The log of the number of splits (assignments) of samples of these sizes.
log_splits <- function(sizes) lgamma(sum(sizes) + 1) - sum(lgamma(sizes + 1))

# The data sets of design d: per band, the first `per_band` draws whose gamma p is in the band,
# z adapted by 10 % steps towards it.
select_cases <- function(di) {
  d <- designs[[di]]
  out <- list()
  for (b in seq_len(nrow(bands))) {
    z <- bands$z[[b]]
    if (d$kind == "t(3)" || d$kind == "lognormal") z <- z * 1.2
    kept <- 0
    # a p-value is at least the observed split's share: bands below it are out of reach
    if (log_splits(d$sizes) < -log(bands$high[[b]])) next
    for (attempt in seq_len(300)) {
      if (z > 60) break
      seed <- 1e6 * di + 1e4 * b + attempt
      set.seed(seed)
      zz <- z * runif(1, 0.85, 1.15)
      laws <- fitted_laws(draw_samples(d, zz), fourth = FALSE)
      p <- exp(laws$gamma)
      if (p >= bands$high[[b]] && b > 1) {
        z <- z * 1.1
      } else if (p < bands$low[[b]]) {
        z <- z / 1.1
      } else {
        kept <- kept + 1
        out[[length(out) + 1]] <- data.frame(design = di, target = b, seed = seed, z = zz)
        if (kept >= per_band) break
      }
    }
  }
  do.call(rbind, out)
}

# The reference log p-value of the samples, its relative standard error and its kind.
reference <- function(samples, laws) {
  k <- length(samples)
  n <- sum(lengths(samples))
  guess <- exp(laws$gamma)
  if (k == 2L) {
    x <- samples[[1]]; y <- samples[[2]]
    if (laws$count <= 2e6) {
      return(list(log_p = log(.Call(ns$`_Sorvane_ExactSplitCount`, x, y)) - laws$log_count,
                  se = 0, oracle = "exact"))
    }
    counted <- ns$tail_split_count(x, y, 2^24)
    if (counted$finished) {
      return(list(log_p = max(counted$log_count, 0) - laws$log_count, se = 0, oracle = "tail count"))
    }
    draws <- function(B) .Call(ns$`_Sorvane_RandomSplitCount`, x, y, B)
    if (guess >= 1e-3) return(random_reference(draws, guess, n))
    e <- ns$exchange_tail_estimate(x, y, 2^29, 0.01, 1e5)
    if (!(e$relative_se <= 0.05) && guess >= 1e-4) return(random_reference(draws, guess, n))
    return(list(log_p = e$log_p, se = e$relative_se, oracle = "importance"))
  }
  values <- unlist(samples); sizes <- lengths(samples)
  counted <- ns$k_sample_tail_count(values, sizes, 2^24)
  if (counted$finished) {
    return(list(log_p = max(counted$log_count, 0) - laws$log_count, se = 0, oracle = "tail count"))
  }
  random_reference(function(B) .Call(ns$`_Sorvane_KSampleRandomCount`, values, sizes, B),
                   guess, n * k)
}

# Random draws to a relative standard error of about 1 % at the guessed p, within 4e9 cells
# (about 10 s).
random_reference <- function(count_of, guess, cells) {
  guess <- min(max(guess, 1e-9), 0.5)
  B <- min(ceiling(1e4 * (1 - guess) / guess), floor(4e9 / cells), .Machine$integer.max)
  B <- max(B, 1e4)
  b <- count_of(as.integer(B))
  p <- (1 + b) / (B + 1)
  list(log_p = log(p), se = sqrt(p * (1 - p) / B) / p, oracle = "random")
}

run_case <- function(i) {
  case <- cases[i, ]
  d <- designs[[case$design]]
  set.seed(case$seed)
  samples <- draw_samples(d, case$z)
  law_time <- system.time(laws <- fitted_laws(samples))[[3]]
  set.seed(case$seed + 0.5e6)
  ref_time <- system.time(ref <- reference(samples, laws))[[3]]
  data.frame(design = design_name(d), n = sum(d$sizes), k = length(d$sizes),
             ratio = max(d$sizes) / min(d$sizes), kind = d$kind, seed = case$seed, z = case$z,
             log_ref = ref$log_p, ref_se = ref$se, oracle = ref$oracle, log_gamma = laws$gamma,
             log_chisq = laws$chisq, top_share = laws$top_share,
             distinct_share = laws$distinct_share, law_time = law_time, ref_time = ref_time,
             stringsAsFactors = FALSE)
}

csv <- file.path("tools", "results", "fitted-law-error.csv")
if (!summary_only) {
started <- Sys.time()
cases <- do.call(rbind, mclapply(seq_along(designs), select_cases, mc.cores = cores))
cat(sprintf("%d data sets of %d designs selected in %.0f s\n", nrow(cases), length(designs),
            as.numeric(Sys.time() - started, units = "secs")))
# the slow designs first, so that the workers finish together
cases <- cases[order(-vapply(cases$design, function(di) sum(designs[[di]]$sizes), 0)), ]
runs <- mclapply(seq_len(nrow(cases)), function(i) try(run_case(i)), mc.cores = cores,
                 mc.preschedule = FALSE)
failed <- vapply(runs, inherits, NA, "try-error")
if (any(failed)) print(runs[failed][[1]])
m <- do.call(rbind, runs[!failed])
m$band <- vapply(exp(m$log_ref), band_of, "")
m$error_gamma <- abs(expm1(m$log_gamma - m$log_ref))
m$error_chisq <- abs(expm1(m$log_chisq - m$log_ref))
# the law "auto" fits: the chi-squared + gamma law where a chi-squared term fits, else the gamma
m$log_auto_law <- ifelse(is.na(m$log_chisq), m$log_gamma, m$log_chisq)
m$error_auto_law <- abs(expm1(m$log_auto_law - m$log_ref))
m$most_allowed <- bands$most[match(m$band, bands$name)]
m$reference_usable <- !is.na(m$most_allowed) & m$ref_se <= m$most_allowed / 3
dir.create(file.path("tools", "results"), showWarnings = FALSE)
if (quick) csv <- file.path("tools", "results", "fitted-law-error-quick.csv")
write.csv(m, csv, row.names = FALSE)
cat(sprintf("%d data sets measured in %.0f s\n", nrow(m),
            as.numeric(Sys.time() - started, units = "secs")))
}

# Long runs where neither the count nor importance sampling gives a usable reference: at 300 +
# 300 and 1000 + 1000 in [1e-6, 1e-4), 2e8 and 1e8 random splits on three threads (about a
# minute each) for the sets whose fitted law puts p in [1e-5, 1e-4), two per kind of data at
# 300 + 300 and one at 1000 + 1000, whose earlier reference was not usable.
if (long_only) {
  m <- read.csv(csv, stringsAsFactors = FALSE)
  m <- m[m$oracle != "long random", ]
  options(sorvane.threads = 3)
  pick <- m[m$n >= 600 & m$k == 2 & !m$reference_usable & !is.na(m$log_chisq) &
              m$log_chisq >= log(1e-5) & m$log_chisq < log(1e-4), ]
  pick <- do.call(rbind, lapply(split(pick, pick$design), function(r) {
    r[seq_len(min(nrow(r), if (r$n[[1]] >= 2000) 1 else 2)), ]
  }))
  long <- lapply(seq_len(nrow(pick)), function(i) {
    r <- pick[i, ]
    d <- designs[[match(r$design, vapply(designs, design_name, ""))]]
    set.seed(r$seed)
    samples <- draw_samples(d, r$z)
    B <- if (r$n >= 2000) 1e8 else 2e8
    set.seed(r$seed + 0.7e6)
    time <- system.time(b <- .Call(ns$`_Sorvane_RandomSplitCount`, samples[[1]], samples[[2]],
                                   as.integer(B)))[[3]]
    p <- (1 + b) / (B + 1)
    cat(sprintf("%s: p = %.3g (%d reaching T) in %.0f s; the law %.3g\n", r$design, p, b, time,
                exp(r$log_chisq)))
    r$log_ref <- log(p)
    r$ref_se <- sqrt(p * (1 - p) / B) / p
    r$oracle <- "long random"
    r$ref_time <- time
    r
  })
  m <- rbind(m, do.call(rbind, long))
  m$band <- vapply(exp(m$log_ref), band_of, "")
  m$error_gamma <- abs(expm1(m$log_gamma - m$log_ref))
  m$error_chisq <- abs(expm1(m$log_chisq - m$log_ref))
  m$error_auto_law <- abs(expm1(m$log_auto_law - m$log_ref))
  m$most_allowed <- bands$most[match(m$band, bands$name)]
  m$reference_usable <- !is.na(m$most_allowed) & m$ref_se <= m$most_allowed / 3
  # the set whose earlier reference a long run replaces is left out
  m <- m[!(duplicated(m[, c("design", "seed")], fromLast = TRUE)), ]
  write.csv(m, csv, row.names = FALSE)
}

# The tables. Errors are relative, |p / p_ref - 1|; below 1e-8 the factor max(p / p_ref, p_ref / p).
m <- read.csv(csv, stringsAsFactors = FALSE)
m$error_gamma[m$band == "below 1e-8"] <- exp(abs(m$log_gamma - m$log_ref))[m$band == "below 1e-8"]
m$error_auto_law[m$band == "below 1e-8"] <- exp(abs(m$log_auto_law - m$log_ref))[m$band == "below 1e-8"]
m$reference_usable[m$band == "below 1e-8"] <- m$ref_se[m$band == "below 1e-8"] <= 0.25
# "auto" consults the fitted law only where no gap's term carries more than a tenth of the
# variance over splits (else it draws random splits); the law's error matters there
m$law_path <- m$top_share <= 0.1 & m$oracle != "exact"
u <- m[m$reference_usable, ]
all_bands <- c(bands$name, "below 1e-8")
allowed <- rbind(bands[, c("name", "most", "median")],
                 data.frame(name = "below 1e-8", most = 2, median = NA))
within <- function(e, band) {
  a <- allowed[allowed$name == band, ]
  if (!length(e)) return("")
  if (band == "below 1e-8") return(if (max(e) <= a$most) "yes" else "no")
  if (max(e) <= a$most && stats::median(e) <= a$median) "yes" else "no"
}
cell <- function(e) if (!length(e)) "" else sprintf("%.3g | %.3g", stats::median(e), max(e))
design_order <- unique(m$design[order(m$k, m$n, m$ratio, m$kind)])
lines <- c(
  "| design | band of the reference p | sets | law path | gamma: median | gamma: largest | auto's law: median | auto's law: largest | chi-squared term fits | auto's law within the table |",
  "|---|---|---:|---:|---:|---:|---:|---:|---:|---|")
for (d in design_order) for (b in all_bands) {
  r <- u[u$design == d & u$band == b, ]
  if (!nrow(r)) next
  lp <- r[r$law_path, ]
  lines <- c(lines, sprintf("| %s | %s | %d | %d | %s | %s | %d / %d | %s |", d, b, nrow(r),
    nrow(lp), cell(r$error_gamma), if (nrow(lp)) cell(lp$error_auto_law) else " | ",
    sum(!is.na(lp$log_chisq)), nrow(lp), within(lp$error_auto_law, b)))
}
oracle_lines <- c("| reference | sets | usable | median relative SE |", "|---|---:|---:|---:|")
for (o in unique(m$oracle)) {
  r <- m[m$oracle == o, ]
  oracle_lines <- c(oracle_lines, sprintf("| %s | %d | %d | %.3g |", o, nrow(r),
                                          sum(r$reference_usable), stats::median(r$ref_se)))
}
unusable <- m[!m$reference_usable, ]
unusable_lines <- c("| design | band | sets without a usable reference |", "|---|---|---:|")
for (d in design_order) for (b in all_bands) {
  k <- sum(unusable$design == d & unusable$band == b)
  if (k) unusable_lines <- c(unusable_lines, sprintf("| %s | %s | %d |", d, b, k))
}
# by size class and band, on the law's path (the chi-squared + gamma law where it fits)
u$size_class <- cut(u$n, c(0, 25, 70, 250, 700, Inf),
                    labels = c("N = 20", "N = 60 to 75", "N = 200", "N = 550 to 600", "N = 2000"))
u$shape <- ifelse(u$k > 2, sprintf("%d samples", u$k), ifelse(u$ratio > 1, "unequal", "equal"))
summary_lines <- c("| sizes | samples | band | sets | auto's law: median | largest | within the table | gamma: median | largest |",
                   "|---|---|---|---:|---:|---:|---|---:|---:|")
for (sc in levels(u$size_class)) for (sh in unique(u$shape)) for (b in all_bands) {
  r <- u[u$size_class == sc & u$shape == sh & u$band == b & u$law_path, ]
  if (!nrow(r)) next
  summary_lines <- c(summary_lines, sprintf("| %s | %s | %s | %d | %s | %s | %s |", sc, sh, b,
    nrow(r), cell(r$error_auto_law), within(r$error_auto_law, b), cell(r$error_gamma)))
}
kind_lines <- c("| kind of data | band | sets (two samples, N >= 200, law path) | auto's law: median | largest | within the table |",
                "|---|---|---:|---:|---:|---|")
for (kd in unique(u$kind)) for (b in all_bands) {
  r <- u[u$kind == kd & u$band == b & u$law_path & u$k == 2 & u$n >= 200, ]
  if (!nrow(r)) next
  kind_lines <- c(kind_lines, sprintf("| %s | %s | %d | %s | %s |", kd, b, nrow(r),
                                      cell(r$error_auto_law), within(r$error_auto_law, b)))
}
# The proposed switch, on what "auto" sees before any tail method: the law's own p-value, whether
# a chi-squared term fits, and the sizes. It keeps the chi-squared + gamma law without a tail
# method where a chi-squared term fits, no gap's term carries more than a tenth of the variance
# (as now), every sample has at least `least_size` values and the law's p is at least
# `least_p`. Its sets by band of the reference, and the nearest rules beside it.
u$smallest <- vapply(strsplit(u$design, " "), function(w) min(as.numeric(w[grepl("^[0-9]+$", w)])), 0)
u$law_p <- exp(u$log_auto_law)
rule_table <- function(least_size, least_p) {
  r <- u[u$law_path & !is.na(u$log_chisq) & u$smallest >= least_size & u$law_p >= least_p, ]
  out <- character()
  for (b in all_bands) {
    e <- r$error_auto_law[r$band == b]
    if (!length(e)) next
    worst <- r$design[r$band == b][which.max(e)]
    out <- c(out, sprintf("| %d | %g | %s | %d | %s | %s | %s |", least_size, least_p, b,
                          length(e), cell(e), within(e, b), worst))
  }
  out
}
rule_lines <- c("| every sample at least | law's p at least | band of the reference p | sets | median error | largest | within the table | worst design |",
                "|---:|---:|---|---:|---:|---:|---|---|",
                rule_table(50, 1e-5), rule_table(50, 1e-6), rule_table(30, 1e-5),
                rule_table(100, 1e-6), rule_table(15, 2e-4))
no_fit <- u[u$law_path & is.na(u$log_chisq), ]
largest_of <- function(r, band) max(c(0, r$error_auto_law[r$band == band]))
hundred <- u[u$law_path & !is.na(u$log_chisq) & u$n == 200 & u$k == 2, ]
rule_text <- c(
  paste("Where a chi-squared term fits the four moments, no gap's term carries more than a",
        "tenth of the variance over splits, every sample has at least 50 values and the",
        "chi-squared + gamma law's own p-value is at least 1e-5, \"auto\" can return that",
        "p-value without trying the tail count, the estimate over exchanges or the deeper",
        "count. Below 1e-5, or with a smaller sample, or where no chi-squared term fits",
        sprintf(paste("(the gamma alone: largest errors of %.0f %% above 1e-2 and %.0f %% in",
                      "[1e-4, 1e-2), on skewed data at unequal sizes),"),
                100 * largest_of(no_fit, "above 1e-2"), 100 * largest_of(no_fit, "[1e-4, 1e-2)")),
        "the tail methods stay. The first block of rows is the rule; the others show why its",
        "limits are where they are (the last is the switch of \"auto\" now, at 2e-4):"), "",
  rule_lines, "",
  paste("The switch reads only what \"auto\" has before any tail method (the sizes, the fit of",
        "the chi-squared term and its p-value), never the reference. The measurements do not",
        sprintf(paste("support a switch on N alone: at 100 + 100 the law is off by up to %.0f %%",
                      "in [1e-8, 1e-6), where the gamma alone is off by up to %.0f %% (the",
                      "chi-squared term's tail falls too slowly far out);"),
                100 * largest_of(hundred, "[1e-8, 1e-6)"),
                100 * max(c(0, hundred$error_gamma[hundred$band == "[1e-8, 1e-6)"]))),
        "at 300 + 300 and 1000 + 1000 no reference below about 1e-5 could be had in this",
        "run (importance sampling stays above a 5 % standard error there, and random splits",
        "would need 1e10 draws), so the rule stops at 1e-5, where it is measured."))

ref_lines <- c("| band | sets | usable references | median relative SE of the usable ones |",
               "|---|---:|---:|---:|")
for (b in all_bands) {
  r <- m[m$band == b, ]
  if (nrow(r)) ref_lines <- c(ref_lines, sprintf("| %s | %d | %d | %.3g |", b, nrow(r),
    sum(r$reference_usable), stats::median(r$ref_se[r$reference_usable])))
}
write_result("fitted-law-error", c(
  "# The fitted laws' error by size, data and depth (tools/fitted-law-error.R)", "",
  sprintf("Sorvane %s, R %s; %d data sets of %d designs (%s).", packageVersion("Sorvane"),
          getRversion(), nrow(m), length(unique(m$design)), format(Sys.time(), "%Y-%m-%d")), "",
  paste("Relative error |p / p_ref - 1| of the three-moment gamma (`method = \"gamma\"`) and of",
        "the law that \"auto\" fits (the chi-squared + gamma law of four moments where a",
        "chi-squared term fits, else the gamma), against exact counts, exact tail counts,",
        "importance sampling or random splits; below 1e-8 the factor max(p / p_ref, p_ref / p).",
        "\"law path\" counts the sets where \"auto\" consults the fitted law (no gap's term above",
        "a tenth of the variance over splits, not enumerated); auto's law is measured on those.",
        "\"within the table\": largest and median error within the relative-error table (above",
        "1e-4: 10 %, median 3 %; [1e-8, 1e-4): 25 %, median 10 %; below 1e-8: factor 2). The",
        "errors include the reference's own error (its relative SE, below)."), "",
  "## The proposed rule", "", rule_text, "",
  "## By size and shape (law path)", "", summary_lines, "",
  "## By kind of data (two samples, N >= 200, law path)", "", kind_lines, "",
  "## By design", "", lines, "",
  "## The references", "", oracle_lines, "", ref_lines, "",
  "Sets left out for want of a usable reference (relative SE above a third of the band's largest allowed error):", "",
  unusable_lines))
