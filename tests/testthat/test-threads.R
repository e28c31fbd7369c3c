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

test_that("options(sorvane.threads) takes a whole number of at least 1, or NULL for the default", {
  x <- c(1, 4, 2, 8, 6)
  y <- c(3, 5, 7, 0)
  expected <- call_exact_count(x, y)
  for (bad in list(0, -1, 1.5, NA, "2", c(2, 3), TRUE)) {
    with_threads(bad, expect_error(call_exact_count(x, y), "sorvane.threads", fixed = TRUE))
  }
  for (good in list(NULL, 1L, 2, 64)) with_threads(good, expect_identical(call_exact_count(x, y), expected))
})

test_that("a process forked after a threaded pass runs its passes, on one thread", {
  skip_on_os("windows")
  set.seed(93)
  x <- rnorm(500)
  y <- rnorm(500, 0.1)
  with_threads(3, {
    set.seed(94)
    here <- call_random_count(x, y, 9999L)
    # OpenMP's threads do not survive the fork: a child that used them would wait forever
    job <- parallel::mcparallel({
      set.seed(94)
      call_random_count(x, y, 9999L)
    })
    got <- parallel::mccollect(job, timeout = 60)
    if (is.null(got)) system2("kill", c("-KILL", job$pid))
    expect_identical(unname(unlist(got)), here)
  })
})
