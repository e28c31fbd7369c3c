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
#     about 2 % at the gamma p (at most 4e9 cells, about 10 s), where the gamma p is at least
#     1e-3, or at least 1e-4 and importance sampling is less precise than 5 % (two samples),
#     and wherever the count does not finish (k samples);
#   * "importance": importance sampling over exchanges from the observed split (two samples),
#     to a relative standard error of 1 % within 2^29 cells (about 2 s).
# A reference whose relative standard error exceeds a third of the band's largest allowed
# error (10 % above 1e-4, 25 % below) is left out of the table and counted.
#
# Run from the package's root with the package installed:
#   Rscript tools/fitted-law-error.R [per band] [cores]   (defaults 6 and 3)
# Writes tools/results/fitted-law-error.md and tools/results/fitted-law-error.csv.
library(Sorvane)
library(parallel)
source(file.path("tools", "results.R"))
source(file.path("tests", "testthat", "helper-laws.R"))
ns <- asNamespace("Sorvane")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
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

# Random draws to a relative standard error of about 2 % at the guessed p, within 4e9 cells
# (about 10 s).
random_reference <- function(count_of, guess, cells) {
  guess <- min(max(guess, 1e-9), 0.5)
  B <- min(ceiling(2500 * (1 - guess) / guess), floor(4e9 / cells), .Machine$integer.max)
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
csv <- file.path("tools", "results", if (quick) "fitted-law-error-quick.csv" else "fitted-law-error.csv")
write.csv(m, csv, row.names = FALSE)
cat(sprintf("%d data sets measured in %.0f s\n", nrow(m),
            as.numeric(Sys.time() - started, units = "secs")))
