# Timing helpers of the benchmark scripts, which source this file from the package root.

now <- function() as.numeric(Sys.time())

# Seconds per call of f: repeated until at least `min_time` has passed, for calls too quick for
# the clock.
time_call <- function(f, min_time = 0.05) {
  start <- now()
  f()
  once <- now() - start
  if (once >= min_time) return(once)
  reps <- ceiling(min_time / max(once, 1e-6))
  start <- now()
  for (i in seq_len(reps)) f()
  (now() - start) / reps
}

# Median seconds per call of each function, their runs interleaved so that drifts in the
# machine's speed fall on all of them alike.
compare <- function(fns, runs = 5) {
  times <- matrix(NA_real_, runs, length(fns), dimnames = list(NULL, names(fns)))
  for (r in seq_len(runs)) {
    order <- (seq_along(fns) + r - 2) %% length(fns) + 1
    for (k in order) {
      gc(verbose = FALSE)
      times[r, k] <- time_call(fns[[k]])
    }
  }
  apply(times, 2, stats::median)
}
