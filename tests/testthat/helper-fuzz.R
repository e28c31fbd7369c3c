# R objects of every kind, for fuzzing the boundary. Each generator makes a fresh object from
# the random-number stream.
fuzz_kinds <- list(
  null = function() NULL,
  logical = function() sample(c(TRUE, FALSE, NA), sample(0:4, 1), replace = TRUE),
  integer = function() sample(c(-3L, 0L, 1L, 7L, NA, .Machine$integer.max), sample(0:4, 1), replace = TRUE),
  altrep_sequence = function() seq_len(sample(0:12, 1)),
  altrep_descending = function() sample(3:9, 1):1,
  double = function() {
    sample(c(0, -0, 1.5, -2, 2.9, NaN, NA, Inf, -Inf, 5e-324, 2.2e-308, 1e308, 0.1, 3e10),
           sample(0:5, 1), replace = TRUE)
  },
  single_double = function() sample(c(2, 2.9, -1, 0, NaN, NA, Inf, 1e-300, 3e10), 1),
  sorted_double = function() sort(stats::runif(sample(1:6, 1))),
  complex = function() complex(real = stats::runif(2), imaginary = sample(c(0, 1), 2, replace = TRUE)),
  character = function() sample(c("a", "1", NA, ""), sample(0:3, 1), replace = TRUE),
  raw = function() as.raw(sample(0:255, sample(0:3, 1))),
  list = function() list(1, "a"),
  factor = function() factor(sample(c("a", "b"), 3, replace = TRUE)),
  matrix = function() matrix(stats::runif(4), 2),
  data_frame = function() data.frame(a = 1:2, b = c(0.5, 1)),
  environment = function() new.env(),
  closure = function() function(x) x,
  builtin = function() sum,
  symbol = function() quote(a),
  call = function() quote(f(x)),
  s4 = function() methods::getClass("numeric"),
  odd_attributes = function() structure(c(1, 2), class = "weird", names = c("a", "b"), extra = list(1))
)

fuzz_object <- function() fuzz_kinds[[sample(length(fuzz_kinds), 1)]]()

# Runs expr and classifies what happened: "value" with the value, or "error" with the condition;
# warnings and printed output are collected for the caller to judge.
fuzz_outcome <- function(expr) {
  warnings <- character()
  printed <- utils::capture.output(
    result <- withCallingHandlers(
      tryCatch(list(kind = "value", value = expr), error = function(e) list(kind = "error", error = e)),
      warning = function(w) {
        warnings <<- c(warnings, conditionMessage(w))
        invokeRestart("muffleWarning")
      }
    ),
    type = "output"
  )
  c(result, list(warnings = warnings, printed = printed))
}

is_scalar_double <- function(x) is.double(x) && length(x) == 1 && is.null(attributes(x))

# Every registered routine but the three moments (helper-routines.R), with arguments that it
# takes: small samples, and counts and budgets that keep each call short.
fuzz_x <- c(0.3, 1.2, 2.5, 0.7)
fuzz_y <- c(1.9, 0.1, 3.2)
fuzz_k <- list(values = c(fuzz_x, fuzz_y, 5), sizes = c(3L, 3L, 2L))
fuzz_rows <- list(x = matrix(c(fuzz_x, 1.5, 0.2), 2), y = matrix(c(fuzz_y, 0.4), 2))
fuzz_tail_moments <- list(t = 0.3, mean = 0.1, variance = 0.02, third = 0.008, fourth = 0.002,
                          degrees = 1)
routine_arguments <- list(
  # the table of the limits of "auto" and the registry of methods take no argument
  `_Sorvane_AutoLimits` = list(),
  `_Sorvane_ChisqGammaLogUpperTail` = fuzz_tail_moments,
  `_Sorvane_ChisqGammaUpperTail` = fuzz_tail_moments,
  `_Sorvane_EverySplitAtLeast` = list(x = fuzz_x, y = fuzz_y),
  `_Sorvane_ExactSplitCount` = list(x = fuzz_x, y = fuzz_y),
  `_Sorvane_ExchangeTailEstimate` = list(x = fuzz_x, y = fuzz_y, budget = 1e5, target = 0.1,
                                         deep_target = 0.1, least = 100),
  `_Sorvane_KSampleExactCount` = fuzz_k,
  `_Sorvane_KSampleFourthMoment` = fuzz_k,
  `_Sorvane_KSamplePooledSums` = fuzz_k,
  `_Sorvane_KSamplePathTailShare` = c(fuzz_k, bins_per_mean = 32, most_bins = 512L, means = NaN),
  `_Sorvane_KSampleRandomCount` = c(fuzz_k, B = 20L),
  `_Sorvane_KSampleSequentialCount` = c(fuzz_k, least = 5L, most = 200L, stop = 3),
  `_Sorvane_KSampleTailCount` = c(fuzz_k, budget = 1e5),
  `_Sorvane_KSampleRowsTest` = list(x = matrix(c(1.5, 2, 4, 8, 3, 9), 2), group = c(1L, 2L, 3L),
                                    k = 3L, na_rm = FALSE, method = 2L, B = 99L, seed = 7,
                                    first_row = 1),
  `_Sorvane_KSampleTest` = c(fuzz_k, method = 2L, B = 99L),
  `_Sorvane_LimitLogTails` = list(q = 3, values = c(0.5, 0.2, 0.1), rest = 0.05),
  `_Sorvane_MethodRegistry` = list(),
  `_Sorvane_OneSampleSimulation` = list(n = 5L, family = 1L, params = c(0, 1),
                                        breaks = c(-1, 0, 1), support = c(-Inf, Inf),
                                        statistic = 0.2, B = 50, stop = 10),
  `_Sorvane_OneSampleStatistic` = list(x = c(-0.5, 0.3, 1.2), family = 1L, params = c(0, 1),
                                       breaks = c(-1, 0, 1), support = c(-Inf, Inf)),
  # nor do the thread count, the end of the threads and the watch on forks
  `_Sorvane_PassThreads` = list(),
  `_Sorvane_PathTailShare` = list(x = fuzz_x, y = fuzz_y, bins_per_mean = 32, most_bins = 512L,
                                  means = NaN),
  `_Sorvane_PooledSums` = list(x = fuzz_x, y = fuzz_y),
  `_Sorvane_RandomSplitCount` = list(x = fuzz_x, y = fuzz_y, B = 20L),
  `_Sorvane_RowsPooledSums` = c(fuzz_rows, na_rm = FALSE, fourth = TRUE),
  `_Sorvane_RowsRandomSplitCounts` = c(fuzz_rows, na_rm = FALSE, which = list(1:2), B = 20L,
                                       seed = 7, first_row = 1),
  `_Sorvane_RowsTest` = c(fuzz_rows, na_rm = FALSE, method = 2L, B = 99L, seed = 7, first_row = 1),
  `_Sorvane_SamplerBelow` = list(bound = 10, count = 5L),
  `_Sorvane_SamplerSplits` = list(n = 6L, k = 2L, B = 3L),
  `_Sorvane_SamplerSteps` = list(state = sprintf("%016x", 1:4), jumps = 1L, count = 3L),
  `_Sorvane_SequentialSplitCount` = list(x = fuzz_x, y = fuzz_y, least = 5L, most = 200L, stop = 3),
  `_Sorvane_SplitFourthMoment` = list(x = fuzz_x, y = fuzz_y),
  `_Sorvane_StopThreads` = list(),
  `_Sorvane_TailSplitCount` = list(x = fuzz_x, y = fuzz_y, budget = 1e5),
  `_Sorvane_TwoSampleTest` = list(x = fuzz_x, y = fuzz_y, method = 2L, B = 99L),
  `_Sorvane_WatchForks` = list()
)

# The arguments at which a large count is valid but slow or large to serve (2^31 draws, jumps or
# positions): only values below 2^20 in magnitude are tried there.
routine_slow_arguments <- list(
  `_Sorvane_ExchangeTailEstimate` = c("budget", "least"),
  `_Sorvane_KSampleRandomCount` = "B",
  `_Sorvane_OneSampleSimulation` = c("n", "B"),
  `_Sorvane_RandomSplitCount` = "B",
  `_Sorvane_RowsRandomSplitCounts` = "B",
  `_Sorvane_SamplerBelow` = "count",
  `_Sorvane_SamplerSplits` = "n",
  `_Sorvane_SamplerSteps` = "jumps"
)

# Values out of every range: NaN, NA of each type, infinities, negatives, zero, fractions,
# numbers just beyond 32 bits and far beyond, empty and short vectors with bad values, matrices
# with missing ones, and other types; and samples at the edges of what is valid: a gap of one
# unit in the last place, subnormal values, the largest doubles, ties only.
fuzz_hostile <- list(
  c(1, 1 + 2^-52, 1), c(5e-324, 1e-323, 0), c(1.7e308, -1.7e308, 0), rep(3, 5),
  NaN, NA_real_, NA_integer_, NA, Inf, -Inf, -1, -1L, 0, 0L, -0, 0.5, 1, 2, 5e-324,
  2147483649, -2147483649, 2^53, 1e300, .Machine$integer.max, -.Machine$integer.max,
  numeric(0), integer(0), c(1, NaN), c(Inf, 1), c(-Inf, 1), c(1, 1), c(NA, 2L), c(0L, 3L),
  c(-1L, 9L), 1:3, seq_len(8), matrix(c(1, NA, 2, 3), 2), matrix(NaN, 1, 1), matrix(Inf, 2, 2),
  matrix(numeric(0), 0, 3), "a", c("0", "0", "0", "0"), c("ffffffffffffffffff", "1", "2", "3"),
  NULL, list(1), TRUE, FALSE
)

is_big_count <- function(v) is.numeric(v) && length(v) == 1 && !is.na(v) && abs(v) >= 2^20

# The classes of the errors a routine may answer with: the package's own, and the conversions'.
routine_error_classes <- c("sorvane_error_argument", "Rcpp::not_compatible", "Rcpp::not_a_matrix")
