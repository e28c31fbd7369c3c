# Runs a few hundred seeded designs through every method of the tests (two samples, k samples and
# rows; "auto" on null and shifted data of many kinds: ties, outliers, a small sample beside a
# large one), so that two builds of the package can be checked for identical results.
#
#   git archive BASE | tar -x -C /tmp/base-src && R CMD INSTALL --library=.lib/base /tmp/base-src
#   R_LIBS=.lib/base:.lib/deps Rscript tools/compare-methods.R run /tmp/before.rds
#   R_LIBS=.lib/default:.lib/deps Rscript tools/compare-methods.R run /tmp/after.rds
#   Rscript tools/compare-methods.R compare /tmp/before.rds /tmp/after.rds
#
# Each result is the test's whole htest (statistic, p-value and its log, standard error, method
# string, moments) or the rows' data frame, after the same seed.

args <- commandArgs(trailingOnly = TRUE)

# One sample of `n` values of a kind, shifted by `shift` (in the kind's scale).
draw_kind <- function(kind, n, shift) {
  switch(kind,
    normal = rnorm(n, shift),
    exponential = rexp(n, 1 / (1 + shift)),
    lognormal = rlnorm(n, shift),
    cauchy = rcauchy(n, shift),
    t3 = rt(n, 3) + shift,
    rounded = round(rnorm(n, shift), 1),
    coarse = round(rnorm(n, shift)),
    poisson = rpois(n, 3 * (1 + shift)),
    binary = rbinom(n, 1, plogis(shift)),
    outlier = c(rnorm(n - 1, shift), 50),
    uniform = runif(n) + shift / 3
  )
}

kinds <- c("normal", "exponential", "lognormal", "cauchy", "t3", "rounded", "coarse", "poisson",
           "binary", "outlier", "uniform")

# The two-sample designs: sizes (small, medium, a small sample beside a large one), kinds and
# shifts from the null to far in the tail.
two_sample_designs <- function() {
  sizes <- list(c(5, 7), c(8, 8), c(12, 10), c(14, 14), c(15, 15), c(20, 25), c(30, 30),
                c(10, 200), c(50, 150), c(300, 300), c(5, 400))
  shifts <- c(0, 0.3, 1, 2.5)
  designs <- list()
  seed <- 1
  for (size in sizes) for (kind in kinds) for (shift in shifts) {
    # the largest sizes only on a few kinds and shifts, to keep the run short
    if (size[[1]] + size[[2]] > 300 && !(kind %in% c("normal", "coarse", "exponential"))) next
    seed <- seed + 1
    designs[[length(designs) + 1]] <- list(sizes = size, kind = kind, shift = shift, seed = seed)
  }
  # from 2^16 pooled values on, "auto" forms the fourth moment beside the moments
  for (kind in c("normal", "rounded", "exponential")) for (shift in c(0, 0.02, 0.05)) {
    seed <- seed + 1
    designs[[length(designs) + 1]] <- list(sizes = c(40000, 45000), kind = kind, shift = shift,
                                           seed = seed)
  }
  designs
}

k_sample_designs <- function() {
  sizes <- list(c(4, 4, 4), c(10, 10, 10), c(5, 20, 8), c(10, 10, 10, 10), c(30, 30, 30))
  shifts <- c(0, 0.3, 1.5)
  designs <- list()
  seed <- 10000
  for (size in sizes) for (kind in kinds) for (shift in shifts) {
    seed <- seed + 1
    designs[[length(designs) + 1]] <- list(sizes = size, kind = kind, shift = shift, seed = seed)
  }
  designs
}

# Every method's result on one design, each after the design's seed.
run_design <- function(d, k_samples) {
  set.seed(d$seed)
  samples <- lapply(seq_along(d$sizes), function(i) {
    draw_kind(d$kind, d$sizes[[i]], if (i == length(d$sizes)) d$shift else 0)
  })
  methods <- list(auto = list(), gamma = list(), permutation = list(B = 999),
                  exact = list())
  out <- list()
  for (m in names(methods)) {
    set.seed(d$seed + 0.5)
    args <- c(list(if (k_samples) samples else samples[[1]]), if (!k_samples) list(samples[[2]]),
              list(method = m), methods[[m]])
    got <- tryCatch(do.call(Sorvane::teststat_test, args),
                    error = function(e) conditionMessage(e))
    if (is.list(got)) got <- unclass(got)
    out[[m]] <- got
  }
  out
}

# Rows of mixed kinds: small rows enumerating nothing, rows drawing, rows on the share over
# paths, rows of ties and of outliers, a few empty after dropping missing values.
rows_designs <- function() {
  designs <- list()
  for (seed in 1:12) {
    for (shape in list(c(6, 7), c(12, 10), c(15, 60), c(30, 30))) {
      designs[[length(designs) + 1]] <- list(shape = shape, seed = 20000 + seed, rows = 40)
    }
  }
  # enough rows for the passes to run on several threads
  for (shape in list(c(6, 7), c(12, 10), c(15, 60), c(50, 50))) {
    designs[[length(designs) + 1]] <- list(shape = shape, seed = 20100, rows = 1500)
  }
  designs
}

run_rows <- function(d) {
  set.seed(d$seed)
  rows <- d$rows
  cols <- sum(d$shape)
  values <- matrix(0, rows, cols)
  for (i in seq_len(rows)) {
    kind <- kinds[[(i - 1) %% length(kinds) + 1]]
    shift <- c(0, 0.3, 1, 2.5)[[(i - 1) %% 4 + 1]]
    values[i, ] <- c(draw_kind(kind, d$shape[[1]], 0), draw_kind(kind, d$shape[[2]], shift))
  }
  values[sample(length(values), 10)] <- NA
  x <- values[, seq_len(d$shape[[1]]), drop = FALSE]
  y <- values[, d$shape[[1]] + seq_len(d$shape[[2]]), drop = FALSE]
  out <- list()
  for (m in c("auto", "gamma", "permutation")) {
    set.seed(d$seed + 0.5)
    out[[m]] <- tryCatch(
      Sorvane::teststat_test_rows(x, y, method = m, B = if (m == "permutation") 199 else 9999,
                                  na.rm = TRUE),
      error = function(e) conditionMessage(e))
  }
  out
}

run_all <- function(file) {
  two <- two_sample_designs()
  k <- k_sample_designs()
  rows <- rows_designs()
  started <- Sys.time()
  results <- list(
    two = lapply(two, run_design, k_samples = FALSE),
    k = lapply(k, run_design, k_samples = TRUE),
    rows = lapply(rows, run_rows)
  )
  saveRDS(list(designs = list(two = two, k = k, rows = rows), results = results), file)
  cat(sprintf("%d two-sample, %d k-sample and %d rows designs in %.0f s\n", length(two),
              length(k), length(rows), as.numeric(Sys.time() - started, units = "secs")))
}

compare <- function(a_file, b_file) {
  a <- readRDS(a_file)
  b <- readRDS(b_file)
  differ <- 0
  total <- 0
  taken <- character()
  for (part in names(a$results)) {
    for (i in seq_along(a$results[[part]])) {
      total <- total + 1
      ra <- a$results[[part]][[i]]
      rb <- b$results[[part]][[i]]
      if (part != "rows") taken <- c(taken, ra$auto$method)
      if (!identical(ra, rb)) {
        differ <- differ + 1
        d <- a$designs[[part]][[i]]
        cat(sprintf("differs: %s design %d (%s)\n", part, i,
                    paste(names(d), vapply(d, paste, "", collapse = "+"), collapse = " ")))
        for (m in names(ra)) if (!identical(ra[[m]], rb[[m]])) {
          cat("  method", m, "\n")
          print(all.equal(ra[[m]], rb[[m]]))
        }
      }
    }
  }
  kinds <- c("exact tail count", "exact,", "random", "importance", "lattice", "chi-squared",
             "three-moment")
  methods <- vapply(taken, function(m) {
    found <- kinds[vapply(kinds, grepl, logical(1), x = m, fixed = TRUE)]
    if (length(found)) found[[1]] else m
  }, "")
  cat(sprintf("%d designs, %d differ\n", total, differ))
  cat("methods taken by \"auto\" (two and k samples):\n")
  print(table(methods, dnn = NULL))
  invisible(differ == 0)
}

if (length(args) >= 2 && args[[1]] == "run") {
  run_all(args[[2]])
} else if (length(args) >= 3 && args[[1]] == "compare") {
  if (!compare(args[[2]], args[[3]])) quit(status = 1)
} else {
  stop("usage: compare-methods.R run FILE | compare BEFORE AFTER")
}
