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
