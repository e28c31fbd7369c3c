# Long calls poll R as R code does: a time limit stops them with R's time-limit error (a user
# interrupt, in the same place, with R's interrupt), and R carries on. Every call is sized from
# the rate measured on a small instance of it, so that it would run for about ten times the
# limit on any machine, fast or slow, idle or busy.

time_limit <- 0.1

seconds_of <- function(f) {
  start <- proc.time()[["elapsed"]]
  f()
  proc.time()[["elapsed"]] - start
}

# The size at which `make(size)()` would run for at least `seconds`: the size grows by `grow` from
# `from` until one run takes at least `probe` seconds, which gives the rate of `work(size)` per
# second; the size then grows by small steps until its work at that rate lasts `seconds`. On a
# busy machine a run may wait for a core: the faster of two runs gives the rate. The seconds
# that the size's work takes at that rate are its attribute "seconds" (steps of an enumeration
# overshoot: one more value multiplies its work).
size_for <- function(case, seconds, probe = time_limit) {
  size <- case$from
  repeat {
    run <- case$make(size)
    taken <- seconds_of(run)
    if (taken >= probe) break
    size <- case$grow(size)
  }
  taken <- min(taken, seconds_of(run))
  rate <- case$work(size) / taken
  while (case$work(size) / rate < seconds) size <- case$step(size)
  structure(size, seconds = case$work(size) / rate)
}

# The condition that ends f() under the time limit, the seconds until then, and whether f()
# returned (a call that never polls returns, and R's next check may then raise the error).
stopped_after <- function(f, limit) {
  returned <- FALSE
  start <- proc.time()[["elapsed"]]
  setTimeLimit(elapsed = limit, transient = TRUE)
  on.exit(setTimeLimit())
  cond <- tryCatch({
    f()
    returned <- TRUE
    NULL
  }, interrupt = identity, error = identity)
  list(cond = cond, seconds = proc.time()[["elapsed"]] - start, returned = returned)
}

doubling <- function(size) 2 * size
finer <- function(size) ceiling(1.1 * size)
plus_one <- function(size) size + 1
# a case whose work grows like size^power
scaled <- function(make, from, power = 1) {
  list(make = make, from = from, work = function(size) size^power, grow = doubling, step = finer)
}
# a case that enumerates: the size is a sample's length, the work the count of arrangements
enumerated <- function(make, from, work) {
  list(make = make, from = from, work = work, grow = plus_one, step = plus_one)
}

long_calls <- list(
  # the reference moments: a scan per grid point, nested sums over the grid
  variance = scaled(function(m) { x <- runif(50); y <- runif(m); function() call_variance(2, 3, x, y) },
                    1e3, 2),
  moment3 = scaled(function(m) { x <- runif(50); y <- runif(m); function() call_moment3(2, 3, x, y) },
                   50, 3),
  variance_scan = scaled(function(n) { x <- runif(n); y <- runif(12); function() call_variance(2, 3, x, y) },
                         1e5),
  expectation = scaled(function(n) { x <- runif(n); function() call_expectation(x, x) }, 1e5),
  # the test's passes: many random splits, all splits, and one split, one pass or one merge of
  # a large pooled sample
  random_splits = scaled(function(B) { x <- runif(50); y <- runif(1e3); function() call_random_count(x, y, B) },
                         100),
  exact_splits = enumerated(function(h) { x <- as.double(seq_len(h)); y <- x + h; function() call_exact_count(x, y) },
                            8, function(h) choose(2 * h, h)),
  one_random_split = scaled(function(n) { x <- runif(n); y <- runif(n); function() call_random_count(x, y, 1L) },
                            1e4),
  pooled_pass = scaled(function(n) { x <- runif(n); y <- runif(n); function() call_pooled_sums(x, y) }, 1e4),
  fourth_moment = scaled(function(n) { x <- runif(n); y <- runif(50); function() call_fourth_moment(x, y) },
                         1e4),
  # and those of k samples: many assignments, all of them, one of a large pooled sample, the
  # statistic of many samples (N k steps) and the merge before the fourth moment
  random_assignments = scaled(function(B) {
    v <- runif(300)
    function() call_k_sample_random(v, c(100L, 100L, 100L), B)
  }, 100),
  exact_assignments = enumerated(function(h) { v <- runif(3 * h); function() call_k_sample_exact(v, rep(as.integer(h), 3)) },
                                 2, function(h) factorial(3 * h) / factorial(h)^3),
  one_random_assignment = scaled(function(n) { v <- runif(3 * n); function() call_k_sample_random(v, rep(as.integer(n), 3), 1L) },
                                 1e4),
  many_samples = scaled(function(k) { v <- runif(k); function() call_k_sample_sums(v, rep(1L, k)) }, 500, 2),
  k_sample_fourth = scaled(function(n) { v <- runif(3 * n); function() call_k_sample_fourth(v, rep(as.integer(n), 3)) },
                           1e4),
  # rows: many rows of random splits, and one long row
  rows = scaled(function(r) {
    x <- matrix(runif(10 * r), r)
    y <- matrix(runif(10 * r), r)
    function() teststat_test_rows(x, y, method = "permutation", B = 99)
  }, 2),
  long_row = scaled(function(n) {
    x <- matrix(runif(n), 1)
    y <- matrix(runif(n), 1)
    function() teststat_test_rows(x, y, method = "gamma")
  }, 1e4),
  # the default test of large samples: on several threads its fourth moment is formed on a
  # second thread beside the moments
  default_test = scaled(function(n) { x <- runif(n); y <- runif(n); function() teststat_test(x, y) },
                        1e5),
  # the formula with many groups of one value each, whose work grows with the groups
  many_groups = scaled(function(k) {
    d <- data.frame(v = runif(k), g = factor(seq_len(k)))
    function() teststat_test(v ~ g, data = d)
  }, 500),
  # the share over the splits' or the assignments' lattice paths on a fine grid, which reaches
  # the threshold (the most grid points that the states' cells allow)
  path_share = scaled(function(bins) {
    x <- runif(60)
    y <- runif(60)
    function() Sorvane:::path_tail_share(x, y, bins, 2^20, means = 3)
  }, 32),
  k_sample_path_share = scaled(function(bins) {
    v <- runif(60)
    function() Sorvane:::k_sample_path_tail_share(v, c(20L, 20L, 20L), bins, 2^17, means = 3)
  }, 32),
  # many jumps of the generator
  sampler_jumps = scaled(function(jumps) {
    function() call_sampler_steps(rep("1", 4), as.integer(min(jumps, .Machine$integer.max)), 1L)
  }, 1e3)
)

# The call of `case`, sized to run for ten times the limit, stops at the limit with R's error.
expect_stops_at_limit <- function(name, case) {
  size <- size_for(case, 10 * time_limit)
  seconds <- attr(size, "seconds")
  call <- case$make(c(size))
  got <- stopped_after(call, time_limit)
  expect_true(inherits(got$cond, "error") && grepl("time limit", conditionMessage(got$cond)),
              label = paste(name, "stopped by R's time-limit error"))
  expect_false(got$returned, label = paste(name, "returned"))
  # before the time it would take at the measured rate (a lower bound: large sizes run slower
  # per unit of work, out of the caches)
  expect_lt(got$seconds, seconds, label = paste(name, "seconds until it stopped"))
}

test_that("long calls stop at a time limit with R's error, long before they would end", {
  skip_on_cran()
  skip_if_quick()
  old <- options(sorvane.threads = 1)
  on.exit(options(old))
  for (name in names(long_calls)) expect_stops_at_limit(name, long_calls[[name]])
  # R carries on: the next calls work as before
  expect_identical(call_variance(1, 1, c(1, 3), c(0, 1, 2)), 7 / 32)
  expect_identical(teststat_test(c(1, 3), c(0, 1, 2), method = "exact")$p.value, 8 / 10)
})

test_that("the passes on several threads stop at a time limit as they do on one", {
  skip_on_cran()
  skip_if_quick()
  # the main thread polls between rounds of the threads' work; the rates are measured on three
  # threads too
  old <- options(sorvane.threads = 3)
  on.exit(options(old))
  threaded <- c("random_splits", "exact_splits", "one_random_split", "random_assignments",
                "exact_assignments", "one_random_assignment", "rows", "long_row", "default_test")
  for (name in threaded) expect_stops_at_limit(paste(name, "on three threads"), long_calls[[name]])
  expect_identical(teststat_test(c(1, 3), c(0, 1, 2), method = "exact")$p.value, 8 / 10)
})
