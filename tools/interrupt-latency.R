# How long the package's long calls take to stop: after a real SIGINT, and after the elapsed time
# limit of setTimeLimit(elapsed = 1) runs out. Every case runs in a child Rscript of its own,
# which catches the interrupt or the time-limit error, notes when, and then shows that R carries
# on (a small test gives its known result). The SIGINT is sent at several delays after the call
# starts, so that it lands in different phases (the sort and merge of the pooled sample, the
# moments' pass, the splits), and the largest latency is reported.
#
# Run from the package's root with the package installed:
#   R_LIBS=.lib/default:.lib/deps Rscript tools/interrupt-latency.R [case-regex]
#
# Measured on the development machine (15 cores shared with other work, default build), the
# largest latency over the cases below: after SIGINT 0.16 s, after the time limit 0.16 s for the
# tests' passes; 0.24 s and 0.13 s for teststat_test_rows() (one row of 2e7 + 2e7), which took
# up to 0.8 s beyond the time limit while its rows ran in vectorised R code. Before the polls
# within one split, one assignment and every merge, the k-sample statistic of 1e5 samples of
# one value did not stop at all (it ran to its end, 17 s), one split of 4e7 + 4e7 ran about 14 s
# between two polls, 3 x 1e7 random assignments held a SIGINT for 7.4 s, the k-sample pass of
# 3 x 2e7 for 2.6 s and the k-sample fourth moment's merge for 1.1 s; the time limit of one row
# of 2e7 + 2e7 took effect 7.8 s late.
options(width = 150)
args <- commandArgs(trailingOnly = TRUE)
only <- if (length(args)) args[[1]] else ""
delays <- c(0.3, 1.5, 3)

# name, the data (made before the clock starts), the call, and delays of the SIGINT other than
# the default where the phases of the call need them
cases <- list(
  list("k-sample statistic, 1e5 samples of 1",
       "v <- rnorm(1e5); g <- factor(seq_len(1e5))",
       "teststat_test(v ~ g)"),
  list("random splits, 4e7 + 4e7, B = 5",
       "x <- runif(4e7); y <- runif(4e7)",
       "Sorvane:::random_split_draws(x, y, 5)", c(1, 6, 12)),
  list("random splits, 5e6 + 5e6, B = 1000",
       "x <- runif(5e6); y <- runif(5e6)",
       "teststat_test(x, y, method = 'permutation', B = 1000)"),
  list("random assignments, 3 x 1e7, B = 100",
       "v <- runif(3e7)",
       "Sorvane:::random_assignment_draws(v, rep(1e7L, 3), 100)"),
  list("random assignments, 3 x 2e4, B = 1e6",
       "v <- runif(6e4)",
       "Sorvane:::random_assignment_draws(v, rep(2e4L, 3), 1e6)"),
  list("k-sample fourth moment, 3 x 1e7",
       "v <- runif(3e7)",
       "Sorvane:::k_sample_fourth_moment(v, rep(1e7L, 3))"),
  list("k-sample pass, 3 x 2e7",
       "v <- runif(6e7)",
       "Sorvane:::k_sample_pass(v, rep(2e7L, 3))"),
  list("two-sample pass (sort, merge, moments), 5e7 + 5e7",
       "x <- runif(5e7); y <- runif(5e7)",
       "Sorvane:::pooled_pass(x, y)"),
  list("fourth moment of splits, 5e7 + 5e7",
       "x <- runif(5e7); y <- runif(5e7)",
       "Sorvane:::split_fourth_moment(x, y)"),
  list("exact splits, 17 + 17",
       "x <- as.double(1:17); y <- as.double(18:34)",
       "Sorvane:::exact_split_p_value(x, y, choose(34, 17))"),
  list("exact assignments, 7 + 7 + 7",
       "v <- runif(21)",
       "Sorvane:::exact_assignment_p_value(v, rep(7L, 3), 1)"),
  list("variance, reference, 50 and 3e5 grid points",
       "x <- runif(50); y <- runif(3e5)",
       "teststat_variance(x, y, 2, 3, method = 'reference')"),
  list("third moment, reference, 50 and 2e4 grid points",
       "x <- runif(50); y <- runif(2e4)",
       "teststat_moment3(x, y, 2, 3, method = 'reference')"),
  list("variance, 6e7 values and 24 grid points",
       "x <- runif(6e7); y <- runif(24)",
       "teststat_variance(x, y, 2, 3, method = 'reference')", c(0.2, 0.5, 0.9)),
  list("rows, one row of 2e7 + 2e7, gamma",
       "x <- matrix(runif(2e7), 1); y <- matrix(runif(2e7), 1)",
       "teststat_test_rows(x, y, method = 'gamma')"),
  list("rows, 2e5 rows of 10 + 10, permutation, B = 999",
       "x <- matrix(runif(2e6), 2e5); y <- matrix(runif(2e6), 2e5)",
       "teststat_test_rows(x, y, method = 'permutation', B = 999)"),
  list("formula, 1e5 groups of one value",
       "d <- data.frame(v = rnorm(1e5), g = factor(seq_len(1e5)))",
       "teststat_test(v ~ g, data = d)"),
  list("data frame, 2e5 columns of 5 values",
       "d <- as.data.frame(matrix(rnorm(1e6), 5))",
       "teststat_test(d)"),
  list("sampler, 2^31 - 1 jumps",
       "state <- rep('1', 4)",
       ".Call(Sorvane:::`_Sorvane_SamplerSteps`, state, .Machine$integer.max, 1L)"),
  list("path share, 150 + 150 on 2^16 grid points to the mean",
       "x <- runif(150); y <- runif(150)",
       "Sorvane:::path_tail_share(x, y, 2^16, 2^18, means = 3)"),
  list("k-sample path share, 3 x 20 on 2^15 grid points to the mean",
       "v <- runif(60)",
       "Sorvane:::k_sample_path_tail_share(v, c(20L, 20L, 20L), 2^15, 2^17, means = 3)"),
  list("rows, 2e4 rows of 200 + 200, auto",
       "x <- matrix(rexp(4e6), 2e4); y <- matrix(rexp(4e6), 2e4)",
       "teststat_test_rows(x, y)")
)
cases <- Filter(function(case) grepl(only, case[[1]]), cases)

child_script <- function(case, mode, out) {
  c("suppressMessages(library(Sorvane))",
    "set.seed(1)",
    case[[2]],
    sprintf("out <- %s", deparse(out)),
    "note <- function(...) cat(..., '\\n', file = out, append = TRUE)",
    "note('pid', Sys.getpid())",
    "note('start', format(as.numeric(Sys.time()), nsmall = 6))",
    # one top-level expression: a transient limit ends with the expression that set it
    "{",
    if (mode == "limit") "setTimeLimit(elapsed = 1, transient = TRUE)",
    sprintf("cond <- tryCatch({%s; NULL}, interrupt = identity, error = identity)", case[[3]]),
    "stopped <- as.numeric(Sys.time())",
    "setTimeLimit()",
    "}",
    "what <- if (is.null(cond)) 'finished' else if (inherits(cond, 'interrupt')) 'interrupt' else",
    "  if (grepl('time limit', conditionMessage(cond))) 'time limit' else conditionMessage(cond)",
    "note('stop', format(stopped, nsmall = 6), '|', what)",
    # R carries on: a small test gives its known p-value, 8 of the 10 splits
    "after <- teststat_test(c(1, 3), c(0, 1, 2), method = 'exact')$p.value",
    "note('after', identical(after, 8 / 10))")
}

# The notes of a child as a named list of their fields.
read_notes <- function(out) {
  if (!file.exists(out)) return(list())
  lines <- readLines(out, warn = FALSE)
  fields <- strsplit(trimws(lines), " ", fixed = TRUE)
  stats::setNames(lapply(fields, function(f) paste(f[-1], collapse = " ")),
                  vapply(fields, `[[`, "", 1))
}

# The notes once `field` is among them, or once the child `pid` has ended or `seconds` passed.
wait_for <- function(out, field, seconds, pid = NULL) {
  deadline <- Sys.time() + seconds
  repeat {
    notes <- read_notes(out)
    if (!is.null(notes[[field]])) return(notes)
    gone <- !is.null(pid) && !tools::pskill(pid, 0L)
    if (gone || Sys.time() > deadline) return(if (is.null(pid)) NULL else read_notes(out))
    Sys.sleep(0.01)
  }
}

# One run of a case in a child: mode "signal" (SIGINT `delay` seconds after the start) or
# "limit". Gives the latency in seconds, how the call ended and whether R carried on.
run_case <- function(case, mode, delay = NA) {
  out <- tempfile(fileext = ".notes")
  script <- tempfile(fileext = ".R")
  writeLines(child_script(case, mode, out), script)
  rscript <- file.path(R.home("bin"), "Rscript")
  system2(rscript, script, wait = FALSE, stdout = FALSE, stderr = FALSE)
  notes <- wait_for(out, "start", 300)
  if (is.null(notes)) stop("the child of ", case[[1]], " did not start")
  pid <- as.integer(notes[["pid"]])
  start <- as.numeric(notes[["start"]])
  signalled <- NA_real_
  if (mode == "signal") {
    Sys.sleep(max(0, start + delay - as.numeric(Sys.time())))
    signalled <- as.numeric(Sys.time())
    tools::pskill(pid, tools::SIGINT)
  }
  notes <- wait_for(out, "after", 120, pid)
  unlink(script)
  if (is.null(notes[["stop"]])) {
    # the call did not stop: the child is ended so that the next case runs alone
    tools::pskill(pid, tools::SIGKILL)
    return(list(latency = NA_real_, ended = "did not stop in 120 s", after = FALSE))
  }
  unlink(out)
  stop_fields <- strsplit(notes[["stop"]], " | ", fixed = TRUE)[[1]]
  stopped <- as.numeric(stop_fields[[1]])
  ended <- stop_fields[[2]]
  latency <- if (mode == "signal") stopped - signalled else stopped - start - 1
  if (ended == "finished") {
    # an interrupt that arrives during the call but is seen only after it halts the script
    ended <- sprintf("finished after %.1f s", stopped - start)
    latency <- NA_real_
  }
  list(latency = latency, ended = ended, after = identical(notes[["after"]], "TRUE"))
}

largest <- function(v) if (all(is.na(v))) NA_real_ else max(v, na.rm = TRUE)

rows <- lapply(cases, function(case) {
  at <- if (length(case) >= 4) case[[4]] else delays
  signal <- lapply(at, function(delay) run_case(case, "signal", delay))
  limit <- run_case(case, "limit")
  signal_ended <- unique(vapply(signal, `[[`, "", "ended"))
  row <- data.frame(
    case = case[[1]],
    sigint_max_s = largest(vapply(signal, `[[`, 0, "latency")),
    sigint_ended = paste(signal_ended, collapse = ", "),
    limit_s = limit$latency,
    limit_ended = limit$ended,
    carries_on = all(c(vapply(signal, `[[`, NA, "after"), limit$after)),
    stringsAsFactors = FALSE)
  print(row, row.names = FALSE, digits = 2)
  row
})
table <- do.call(rbind, rows)
cat(sprintf("\nSIGINT %s s after the start of each call (unless the case gives other delays; ",
            paste(delays, collapse = ", ")),
    "largest latency shown); time limit setTimeLimit(elapsed = 1), latency beyond the limit.\n",
    sep = "")
print(table, row.names = FALSE, digits = 2)
cat(sprintf("\nLargest latency: SIGINT %.2f s, time limit %.2f s\n",
            largest(table$sigint_max_s), largest(table$limit_s)))
