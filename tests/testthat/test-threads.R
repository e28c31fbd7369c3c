# The passes that run on several threads give the same results on any number of them: their work
# falls into blocks fixed by the data, merged in order. Each case is sized so that it makes many
# blocks and is given more than one thread (the passes give a thread at least 2^16 units of
# work, and a block of draws about 2^18).

with_threads <- function(threads, code) {
  old <- options(sorvane.threads = threads)
  on.exit(options(old))
  code
}

# f() under 1, 2, 3 and 4 threads, each after the same seed.
on_threads <- function(f, seed = 1) {
  lapply(1:4, function(threads) with_threads(threads, {
    set.seed(seed)
    f()
  }))
}

expect_same_on_threads <- function(f, label) {
  got <- on_threads(f)
  for (threads in 2:4) {
    expect_identical(got[[threads]], got[[1]], label = sprintf("%s on %d threads", label, threads))
  }
  invisible(got[[1]])
}

test_that("every threaded pass gives the same results on 1, 2, 3 and 4 threads", {
  set.seed(90)
  x <- rnorm(40)
  y <- rnorm(30, 0.3)
  values <- c(rnorm(5), rnorm(5, 1), rnorm(5, 0.5))
  rows_x <- matrix(rnorm(3000 * 10), 3000)
  rows_y <- matrix(rnorm(3000 * 10, 0.2), 3000)
  rows_x[cbind(1:300, 1)] <- NA
  passes <- list(
    random_splits = function() call_random_count(x, y, 30000L),
    # the 100th split at least T falls in a block beyond the first ones
    sequential_splits = function() call_sequential_count(x, y + 0.4, 999L, 300000L, 100),
    sequential_splits_at_least = function() call_sequential_count(x, y, 20000L, 300000L, 100),
    random_assignments = function() call_k_sample_random(c(x, y), c(20L, 20L, 30L), 20000L),
    sequential_assignments = function() {
      call_k_sample_sequential(c(x, y + 0.5), c(20L, 20L, 30L), 999L, 300000L, 100)
    },
    drawn_splits = function() call_sampler_splits(50L, 20L, 30000L),
    exact_splits = function() call_exact_count(x[1:11], y[1:10]),
    exact_assignments = function() call_k_sample_exact(values, c(5L, 5L, 5L)),
    rows_pass = function() call_rows_sums(rows_x, rows_y, TRUE, TRUE),
    rows_random = function() call_rows_random(rows_x, rows_y, TRUE, 1:3000, 99L, 7, 1),
    # rows of more work than a round, each drawn on all threads
    rows_random_long = function() call_rows_random(rows_x[1:3, ], rows_y[1:3, ], TRUE, 1:3, 60000L, 7, 1),
    rows_test = function() teststat_test_rows(rows_x[1:500, ], rows_y[1:500, ], method = "permutation", B = 199, na.rm = TRUE),
    # the fourth moment formed beside the moments, from 2^16 pooled values on
    default_large = function() teststat_test(rep(x, 1000), rep(y, 1200) + 0.01)
  )
  for (name in names(passes)) {
    first <- expect_same_on_threads(passes[[name]], name)
    # (rows keep NA for rows without values; a fitted p-value has no standard error)
    expect_false(anyNA(unlist(first)) && !startsWith(name, "rows") && name != "default_large",
                 label = paste(name, "gave NA"))
  }
})

test_that("the rows' test gives the same results on 1, 2, 3 and 4 threads on rows of every kind", {
  # rows chosen and drawn on every thread: normal rows (the share over paths), shifted ones (the
  # tail count), ties, an outlier (random draws), lognormal rows and rows with a small sample
  # beside a large one after dropping missing values; each row draws from its own stream
  set.seed(93)
  n <- 700
  x <- matrix(rnorm(n * 12), n)
  y <- matrix(rnorm(n * 10), n)
  kind <- rep(1:7, length.out = n)
  y[kind == 2, ] <- y[kind == 2, ] + 1.5
  x[kind == 3, ] <- round(x[kind == 3, ])
  y[kind == 3, ] <- round(y[kind == 3, ] + 1)
  x[kind == 4, 1] <- 40
  y[kind == 5, ] <- y[kind == 5, ] + 3
  x[kind == 6, ] <- exp(x[kind == 6, ])
  y[kind == 6, ] <- exp(y[kind == 6, ] + 0.5)
  x[kind == 7, 4:12] <- NA
  first <- expect_same_on_threads(function() teststat_test_rows(x, y, na.rm = TRUE, seed = 3),
                                  "rows of every kind")
  expect_true(all(c("chisq-gamma", "paths", "permutation", "tail") %in% first$method))
  # chunked as two calls, the rows give the same results
  second <- with_threads(3, rbind(
    teststat_test_rows(x[1:250, ], y[1:250, ], na.rm = TRUE, seed = 3),
    teststat_test_rows(x[-(1:250), ], y[-(1:250), ], na.rm = TRUE, seed = 3, first_row = 251)))
  expect_identical(second$p.value, first$p.value)
  expect_identical(second$method, first$method)
})

test_that("the sequential draws stop where one walk over the blocks in order stops", {
  # the draws of a sequential call are the first draws of a fixed one from the same seed, so the
  # fixed call's count at the sequential call's draws is its count, on any number of threads
  set.seed(91)
  x <- rnorm(30)
  y <- rnorm(30, 1.05)
  for (threads in c(1, 3)) with_threads(threads, {
    set.seed(92)
    s <- call_sequential_count(x, y, 999L, 10^6, 100)
    # beyond the first blocks, of 2^18 / 60 draws each
    expect_gt(s[[2]], 3 * 2^18 / 60)
    expect_lt(s[[2]], 10^6)
    expect_identical(s[[1]], 100)
    set.seed(92)
    expect_identical(call_random_count(x, y, as.integer(s[[2]])), 100)
    set.seed(92)
    # one draw fewer has one split at least T fewer: the 100th was the last draw
    expect_identical(call_random_count(x, y, as.integer(s[[2]] - 1)), 99)
  })
})

test_that("options(sorvane.threads) takes a whole number of at least 1, or NULL, in every call", {
  x <- c(1, 4, 2, 8, 6)
  y <- c(3, 5, 7, 0)
  expected <- call_exact_count(x, y)
  # calls that reach a threaded pass, and calls that do not
  calls <- list(
    gamma = function() teststat_test(x, y, method = "gamma"),
    auto = function() teststat_test(x, y),
    k_samples = function() teststat_test(list(x, y, x + 1)),
    formula = function() teststat_test(v ~ g, data.frame(v = c(x, y), g = rep(1:2, c(5, 4)))),
    statistic = function() teststat_statistic(x, y),
    null_moments = function() teststat_null_moments(x, y),
    rows = function() teststat_test_rows(matrix(x, 1), matrix(y, 1))
  )
  for (bad in list(0, -1, 1.5, NA, NaN, Inf, "2", "a", c(2, 3), TRUE, factor(2))) {
    for (name in names(calls)) {
      with_threads(bad, expect_error(calls[[name]](), "sorvane.threads", fixed = TRUE,
                                     class = "sorvane_error_argument",
                                     label = paste(name, "under", deparse(bad))))
    }
  }
  for (good in list(NULL, 1L, 2, 64, 1e6)) {
    with_threads(good, expect_identical(call_exact_count(x, y), expected))
  }
  # the quick path of a small test takes an option as the last call that checked it accepted
  # it, and checks any other value again
  for (bad in list(0, 2.5)) {
    with_threads(2, {
      expect_identical(teststat_test(x, y)$p.value, expected / choose(9, 5))
      expect_identical(teststat_test(x, y)$p.value, expected / choose(9, 5))
    })
    with_threads(bad, expect_error(teststat_test(x, y), class = "sorvane_error_argument"))
  }
  with_threads(0, expect_error_snapshots(teststat_test(x, y)))
})

test_that("the thread count never exceeds the cores, and an invalid OMP_NUM_THREADS counts as unset", {
  cores <- parallel::detectCores()
  skip_if(is.na(cores), "the number of cores is not known")
  threads <- function(option = NULL) with_threads(option, Sorvane:::check_threads(NULL))
  withr_env <- function(value, code) {
    old <- Sys.getenv("OMP_NUM_THREADS", unset = NA)
    on.exit(if (is.na(old)) Sys.unsetenv("OMP_NUM_THREADS") else Sys.setenv(OMP_NUM_THREADS = old))
    if (is.na(value)) Sys.unsetenv("OMP_NUM_THREADS") else Sys.setenv(OMP_NUM_THREADS = value)
    code
  }
  expect_lte(threads(1e6), cores)
  expect_identical(threads(1), 1L)
  unset <- withr_env(NA, threads())
  expect_gte(unset, 1L)
  for (bad in c("0", "-1", "a", "", "2.5", "3x")) {
    expect_identical(withr_env(bad, threads()), unset, label = sprintf("OMP_NUM_THREADS=\"%s\"", bad))
  }
  expect_identical(withr_env("1", threads()), 1L)
  # the first count of a nested list counts; the option wins over the variable
  expect_identical(withr_env("1,4", threads()), 1L)
  expect_identical(withr_env("1", threads(2)), min(2L, cores))
})

# An R script run in a child Rscript with the package's library, under the shell's `limits`
# (ulimit commands), with the objects of the list `data`; its standard output.
run_child <- function(script, data = list(), limits = "") {
  file <- tempfile(fileext = ".R")
  objects <- tempfile(fileext = ".rds")
  on.exit(unlink(c(file, objects)))
  saveRDS(data, objects)
  writeLines(c(sprintf("list2env(readRDS(%s), globalenv())", deparse(objects)), script), file)
  libs <- paste(.libPaths(), collapse = .Platform$path.sep)
  command <- sprintf("%s R_LIBS=%s %s --vanilla %s 2>&1", limits, shQuote(libs),
                     shQuote(file.path(R.home("bin"), "Rscript")), shQuote(file))
  suppressWarnings(system2("bash", c("-c", shQuote(command)), stdout = TRUE))
}

test_that("a pass whose threads cannot be started runs on the threads it has", {
  skip_on_os("windows")
  # AddressSanitizer reserves its shadow memory beyond any such limit
  skip_if(grepl("asan", Sys.getenv("LD_PRELOAD")), "with the address sanitizer preloaded")
  set.seed(95)
  x <- rnorm(2000)
  y <- rnorm(2000, 0.05)
  set.seed(96)
  expected <- with_threads(1, teststat_test(x, y, method = "permutation", B = 9999)$p.value)
  # a new thread's stack is as large as the stack limit: with that above the address space
  # left, no thread can be started (an OpenMP runtime ends the process there)
  out <- run_child(c(
    "library(Sorvane)",
    "options(sorvane.threads = 8)",
    "set.seed(96)",
    "cat('p =', format(teststat_test(x, y, method = 'permutation', B = 9999)$p.value, digits = 17), '\\n')"
  ), list(x = x, y = y), limits = "ulimit -s 4000000 && ulimit -v 3000000 &&")
  expect_match(out, sprintf("p = %s", format(expected, digits = 17)), fixed = TRUE, all = FALSE)
})

test_that("workers forked after another package's OpenMP region return, and agree with one thread", {
  skip_on_os("windows")
  skip_if_not_installed("data.table")
  set.seed(97)
  x <- rnorm(300)
  y <- rnorm(300, 0.1)
  draws <- function(seed) {
    set.seed(seed)
    teststat_test(x, y, method = "permutation", B = 2999)$p.value
  }
  expected <- with_threads(1, vapply(1:2, draws, 0))
  old <- data.table::setDTthreads(2)
  on.exit(data.table::setDTthreads(old))
  # an OpenMP region of data.table's, before any of the package's own passes in this session
  # would have run
  invisible(data.table::fsort(stats::runif(1e6)))
  with_threads(3, {
    jobs <- lapply(1:2, function(seed) parallel::mcparallel(draws(seed)))
    got <- parallel::mccollect(jobs, timeout = 60)
    # children that hang are ended, not left behind
    if (length(got) < 2) for (job in jobs) tools::pskill(job$pid, tools::SIGKILL)
  })
  expect_identical(unname(unlist(got)), expected)
  # a child that loads the package only after the fork
  out <- run_child(c(
    "library(data.table); setDTthreads(2); invisible(fsort(runif(1e6)))",
    "job <- parallel::mcparallel({ library(Sorvane); options(sorvane.threads = 3); set.seed(1);",
    "  teststat_test(x, y, method = 'permutation', B = 2999)$p.value })",
    "got <- parallel::mccollect(job, timeout = 60)",
    "cat('p =', if (is.null(got)) 'none' else format(got[[1]], digits = 17), '\\n')",
    "if (is.null(got)) tools::pskill(job$pid, tools::SIGKILL)"
  ), list(x = x, y = y))
  expect_match(out, sprintf("p = %s", format(expected[[1]], digits = 17)), fixed = TRUE, all = FALSE)
})

test_that("a process forked after a threaded pass runs its passes, on one thread", {
  skip_on_os("windows")
  set.seed(93)
  x <- rnorm(500)
  y <- rnorm(500, 0.1)
  with_threads(3, {
    set.seed(94)
    here <- call_random_count(x, y, 9999L)
    job <- parallel::mcparallel({
      set.seed(94)
      c(Sorvane:::check_threads(NULL), call_random_count(x, y, 9999L))
    })
    got <- parallel::mccollect(job, timeout = 60)
    if (is.null(got)) tools::pskill(job$pid, tools::SIGKILL)
    expect_identical(unname(unlist(got)), c(1, here))
  })
})
