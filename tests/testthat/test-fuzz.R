# Objects of every kind at every argument position: each call returns a number or fails with
# one of the boundary's own errors, and leaves nothing behind.

routine_errors <- c(
  "^Not compatible with requested type: \\[type=[a-zA-Z0-9]+; target=(double|integer)\\]\\.$",
  "^Expecting a single value: \\[extent=[0-9]+\\]\\.$"
)
coercion_warnings <- c("imaginary parts discarded in coercion", "NAs introduced by coercion to integer range")

routine_outcome_ok <- function(out) {
  ok_value <- out$kind == "value" && is_scalar_double(out$value)
  ok_error <- out$kind == "error" &&
    identical(class(out$error), c("Rcpp::not_compatible", "C++Error", "error", "condition")) &&
    any(vapply(routine_errors, grepl, logical(1), conditionMessage(out$error)))
  (ok_value || ok_error) && all(out$warnings %in% coercion_warnings) && length(out$printed) == 0
}

function_outcome_ok <- function(out, length) {
  ok_value <- out$kind == "value" && is.double(out$value) && length(out$value) == length
  ok_error <- out$kind == "error" &&
    (inherits(out$error, "sorvane_error_argument") ||
       identical(conditionCall(out$error)[[1]], quote(match.arg)))
  (ok_value || ok_error) && length(out$warnings) == 0 && length(out$printed) == 0
}

# Runs every case, then expects each outcome to pass `ok`, R's random-number state untouched
# (unless `same_seed` is FALSE, for routines that draw) and no memory kept, measured from the
# 500th call on, once R has loaded what it loads on first use. Returns what each case gave:
# "value", or the first class of its error.
expect_fuzz_clean <- function(cases, run, ok, same_seed = TRUE) {
  set.seed(1)
  seed <- .Random.seed
  bad <- 0
  kinds <- character(length(cases))
  for (k in seq_along(cases)) {
    if (k == min(500, length(cases))) before <- r_memory_in_use()
    out <- fuzz_outcome(run(cases[[k]]))
    kinds[[k]] <- if (out$kind == "error") class(out$error)[[1]] else "value"
    if (!ok(out, cases[[k]])) {
      bad <- bad + 1
      if (bad <= 3) print(list(case = cases[[k]], out = out))
    }
  }
  expect_identical(bad, 0)
  if (same_seed) expect_identical(.Random.seed, seed)
  expect_lt(r_memory_in_use() - before, 1e6)
  invisible(kinds)
}

test_that("the registered routines take any object at any position", {
  set.seed(20261226)
  calls <- n_cases(3000)
  cases <- lapply(seq_len(calls), function(i) {
    arity <- sample(c(2, 4), 1)
    list(arity = arity, args = replicate(arity, fuzz_object(), simplify = FALSE),
         routine = if (arity == 2) "_Sorvane_TestStatExpectation" else
           sample(c("_Sorvane_TestStatMoment3", "_Sorvane_TestStatVariance"), 1))
  })
  expect_fuzz_clean(
    cases,
    run = function(case) do.call(.Call, c(list(case$routine), case$args, PACKAGE = "Sorvane"), quote = TRUE),
    ok = function(out, case) routine_outcome_ok(out)
  )
})

test_that("the R functions take any object at any argument", {
  set.seed(20261227)
  functions <- list(
    teststat_expectation = list(args = c("x", "y", "method", "na.rm"), length = 1),
    teststat_variance = list(args = c("x", "y", "p", "q", "method", "na.rm"), length = 1),
    teststat_moment3 = list(args = c("x", "y", "p", "q", "method", "na.rm"), length = 1),
    teststat_moments = list(args = c("x", "y", "p", "q", "method", "na.rm"), length = 3)
  )
  good <- list(x = c(1, 2, 3), y = c(0, 1.5), p = 2, q = 3, method = "reference", na.rm = FALSE)
  cases <- lapply(seq_len(n_cases(2000)), function(i) {
    name <- sample(names(functions), 1)
    args <- good[functions[[name]]$args]
    args$method <- sample(c("reference", "fast"), 1)
    # one to all arguments replaced by fuzzed objects
    for (arg in sample(names(args), sample(length(args), 1))) args[arg] <- list(fuzz_object())
    list(name = name, args = args)
  })
  expect_fuzz_clean(
    cases,
    run = function(case) do.call(case$name, case$args, quote = TRUE),
    ok = function(out, case) function_outcome_ok(out, functions[[case$name]]$length)
  )
})

test_that("every registered routine is fuzzed", {
  registered <- names(getDLLRegisteredRoutines("Sorvane")$.Call)
  moments <- c("_Sorvane_TestStatExpectation", "_Sorvane_TestStatMoment3", "_Sorvane_TestStatVariance")
  expect_setequal(c(names(routine_arguments), moments), registered)
})

# A routine's call with one argument replaced: by a value out of range, or by a fuzzed object.
# An error must leave R's random-number state as it was; `moved` marks one that did not.
routine_case <- function(routine) {
  args <- routine_arguments[[routine]]
  at <- sample(names(args), 1)
  slow <- at %in% routine_slow_arguments[[routine]]
  hostile <- if (slow) Filter(Negate(is_big_count), fuzz_hostile) else fuzz_hostile
  args[at] <- list(if (!slow && stats::runif(1) < 0.3) fuzz_object() else sample(hostile, 1)[[1]])
  list(routine = routine, at = at, args = args)
}

run_routine_case <- function(case) {
  seed <- get0(".Random.seed", globalenv())
  tryCatch(do.call(.Call, c(list(case$routine), unname(case$args), PACKAGE = "Sorvane"), quote = TRUE),
           error = function(e) {
             e$moved <- !identical(get0(".Random.seed", globalenv()), seed)
             stop(e)
           })
}

routine_case_ok <- function(out) {
  ok_error <- out$kind == "error" && class(out$error)[[1]] %in% routine_error_classes &&
    identical(class(out$error)[-1], c("C++Error", "error", "condition")) && !isTRUE(out$error$moved)
  (out$kind == "value" || ok_error) && all(out$warnings %in% coercion_warnings) &&
    length(out$printed) == 0
}

test_that("every other registered routine answers values out of range with an error, never a crash", {
  set.seed(20270103)
  # (the routines without arguments have nothing to replace)
  routines <- names(Filter(length, routine_arguments))
  cases <- lapply(seq_len(n_cases(5000)), function(i) routine_case(sample(routines, 1)))
  kinds <- expect_fuzz_clean(cases, run = run_routine_case,
                             ok = function(out, case) routine_case_ok(out), same_seed = FALSE)
  if (!quick_tests()) {
    # every routine refused some of its cases with the package's error and took others
    called <- vapply(cases, `[[`, "", "routine")
    expect_setequal(called[kinds == "sorvane_error_argument"], routines)
    expect_setequal(called[kinds == "value"], routines)
  }
  # each routine, with every argument it takes as given, returns a value
  for (routine in names(routine_arguments)) {
    out <- fuzz_outcome(run_routine_case(list(routine = routine, args = routine_arguments[[routine]])))
    expect_identical(out$kind, "value", label = routine)
  }
})
