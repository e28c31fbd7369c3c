# The cost of "auto" on shifted data of the kinds users run: time per call, the method taken
# (the result's method string) and how the time splits among the methods that "auto" tried on
# the way, against method = "gamma" and the ks.test() / kruskal.test() loop on the same data.
#
# The split is instrumented from R: route_two() and route_k() follow the rules of "auto"
# (src/auto_policy.cpp) step by step with the package's routines (the pass of T and its
# moments, the fourth moment, the tail counts within the budgets of "auto", the estimate over
# exchanges, sequential random draws), timing each step; the route's last method is checked
# against the method string that "auto" returned. Where the route draws at random or estimates
# by importance sampling it uses other streams than "auto", so its draws cost the same in
# expectation, not to the draw.
#
# Run from the package's root with the package installed:
#   Rscript tools/auto-cost.R [threads]   (default 3, the most this machine's helpers may use;
#   1 leaves the threads' table out)
# Writes tools/results/auto-cost.md (and auto-cost.csv: one row per data set).
library(Sorvane)
source(file.path("tools", "results.R"))
source(file.path("bench", "timing.R"))
ns <- asNamespace("Sorvane")
args <- as.numeric(commandArgs(trailingOnly = TRUE))
many_threads <- if (length(args) >= 1) args[[1]] else 3
options(sorvane.threads = 1)

# the limits of "auto", from the package's table of them (src/auto_limits.h)
table <- .Call("_Sorvane_AutoLimits", PACKAGE = "Sorvane")
limit <- function(name) table$value[[match(name, table$name)]]
limits <- list(exact_cells = limit("exact_split_cells"), exact_count = limit("exact_count_limit"),
               exact_assignment_cells = limit("exact_assignment_cells"),
               lumpy = limit("lumpy_share"), cheap_draw_cells = limit("cheap_draw_cells"),
               count_budget = limit("tail_count_budget"),
               assignment_budget = limit("assignment_count_budget"),
               deep_budget = limit("tail_count_deep_budget"),
               assignment_deep_budget = limit("assignment_count_deep_budget"),
               exchange_cells = limit("exchange_cells"), exchange_target = limit("exchange_target"),
               exchange_deep_target = limit("exchange_deep_target"),
               exchange_least = limit("exchange_least"),
               exchange_most_se = limit("exchange_most_se"),
               refined_count_p = limit("refined_count_p"), few_splits = limit("few_splits"),
               few_splits_count_p = limit("few_splits_count_p"),
               sequential_stop = limit("sequential_stop"),
               sequential_cells = limit("sequential_cell_budget"),
               precise_stop = limit("precise_stop"),
               large_sample_least = limit("large_sample_least"),
               large_samples_count_p = limit("large_samples_count_p"))

# The refined law's switch to the tail methods: higher with few splits (two samples), lower
# where every sample is large.
refined_switch <- function(sizes, few_splits) {
  if (few_splits) return(limits$few_splits_count_p)
  if (min(sizes) >= limits$large_sample_least) limits$large_samples_count_p else limits$refined_count_p
}

seconds <- function(expr) {
  start <- now()
  value <- force(expr)
  list(value = value, time = now() - start)
}

# The steps of "auto" for two samples, each timed: a list of steps (name, seconds) and the
# method the route ends with.
route_two <- function(x, y, B = 9999L) {
  n <- as.double(length(x) + length(y))
  count <- choose(n, length(x))
  steps <- list()
  step <- function(name, expr) {
    s <- seconds(expr)
    steps[[length(steps) + 1L]] <<- data.frame(step = name, time = s$time)
    s$value
  }
  refined <- NA_real_
  done <- function(method) list(steps = do.call(rbind, steps), method = method, refined = refined)
  if (count * n <= limits$exact_cells || count <= limits$exact_count) {
    step("exact enumeration", .Call(ns$`_Sorvane_ExactSplitCount`, x, y))
    return(done("exact"))
  }
  sums <- step("T and moments", ns$pooled_pass(x, y))
  distinct <- length(unique(c(x, y)))
  few_distinct <- 2 * distinct <= n
  exchange_fits <- distinct * limits$exchange_least <= limits$exchange_cells
  cheap <- n * B <= limits$cheap_draw_cells
  tail_count <- function(deep) {
    budget <- if (deep) limits$deep_budget else limits$count_budget
    step(if (deep) "deep tail count" else "tail count", ns$tail_split_count(x, y, budget))$finished
  }
  exchange <- function() {
    e <- step("estimate over exchanges", ns$exchange_tail_estimate(
      x, y, limits$exchange_cells, limits$exchange_target, limits$exchange_least,
      limits$exchange_deep_target))
    if (e$relative_se > limits$exchange_most_se) {
      e <- step("estimate over exchanges", ns$exchange_tail_estimate(
        x, y, limits$exchange_cells, limits$exchange_target, limits$exchange_least,
        limits$exchange_deep_target))
    }
    e$relative_se <= limits$exchange_most_se
  }
  draws <- function(most, stop) {
    step("random draws", .Call(ns$`_Sorvane_SequentialSplitCount`, x, y, 0L, as.integer(most),
                               as.double(stop)))
  }
  most <- max(B, floor(limits$sequential_cells / n))
  counted <- FALSE
  law <- "none"
  if (sums$top_share > limits$lumpy) {
    if (few_distinct) {
      if (tail_count(FALSE)) return(done("tail"))
      counted <- TRUE
    }
  } else {
    fourth <- step("fourth moment", ns$split_fourth_moment(x, y))
    m <- sums$permutation
    refined <- .Call("_Sorvane_ChisqGammaUpperTail", sums$statistic, m[["mean"]],
                     m[["variance"]], m[["third"]], fourth, 1, PACKAGE = "Sorvane")
    level <- refined_switch(c(length(x), length(y)), count <= limits$few_splits)
    if (!is.na(refined) && refined >= level) return(done("chisq-gamma"))
    law <- if (is.na(refined)) "gamma" else "chisq-gamma"
    if (law == "chisq-gamma" || !cheap) {
      if (tail_count(FALSE) || (few_distinct && tail_count(TRUE))) return(done("tail"))
      if (!exchange_fits) return(done(law))
      if (exchange()) return(done("importance"))
      if (!few_distinct && tail_count(TRUE)) return(done("tail"))
      return(done(law))
    }
  }
  # random draws to the 100th split reaching T, the tail methods where fewer do
  drawn <- if (cheap) draws(min(B, most), limits$sequential_stop) else c(0, 0)
  if (drawn[[2]] < limits$sequential_stop) {
    if (!counted && tail_count(FALSE)) return(done("tail"))
    if (few_distinct && tail_count(TRUE)) return(done("tail"))
    if (exchange_fits && exchange()) return(done("importance"))
    if (!cheap) {
      if (!few_distinct && tail_count(TRUE)) return(done("tail"))
      return(done(law))
    }
    drawn <- draws(most, limits$precise_stop)
    if (drawn[[2]] < limits$sequential_stop && !few_distinct && tail_count(TRUE)) {
      return(done("tail"))
    }
    return(done("permutation"))
  }
  p <- drawn[[2]] / drawn[[1]]
  if (count <= limits$few_splits && !counted && p < 0.02) {
    if (tail_count(FALSE) || (few_distinct && tail_count(TRUE))) return(done("tail"))
    if (exchange_fits && exchange()) return(done("importance"))
  }
  draws(most, limits$precise_stop)
  done("permutation")
}

# The steps of "auto" for k samples, as route_two().
route_k <- function(samples, B = 9999L) {
  values <- unlist(samples)
  sizes <- lengths(samples)
  n <- as.double(length(values))
  k <- length(sizes)
  log_count <- lgamma(n + 1) - sum(lgamma(sizes + 1))
  steps <- list()
  step <- function(name, expr) {
    s <- seconds(expr)
    steps[[length(steps) + 1L]] <<- data.frame(step = name, time = s$time)
    s$value
  }
  refined <- NA_real_
  done <- function(method) list(steps = do.call(rbind, steps), method = method, refined = refined)
  if (exp(log_count) * n <= limits$exact_assignment_cells || exp(log_count) <= limits$exact_count) {
    step("exact enumeration", .Call(ns$`_Sorvane_KSampleExactCount`, values, sizes))
    return(done("exact"))
  }
  sums <- step("T and moments", ns$k_sample_pass(values, sizes))
  few_distinct <- 2 * length(unique(values)) <= n
  tail_count <- function(deep) {
    budget <- if (deep) limits$assignment_deep_budget else limits$assignment_budget
    step(if (deep) "deep tail count" else "tail count",
         ns$k_sample_tail_count(values, sizes, budget))$finished
  }
  draws <- function(most, stop) {
    step("random draws", .Call(ns$`_Sorvane_KSampleSequentialCount`, values, sizes, 0L,
                               as.integer(most), as.double(stop)))
  }
  most <- max(B, floor(limits$sequential_cells / (n * k)))
  counted <- FALSE
  law <- "none"
  if (sums$top_share > limits$lumpy) {
    if (few_distinct) {
      if (tail_count(FALSE)) return(done("tail"))
      counted <- TRUE
    }
  } else {
    fourth <- step("fourth moment", ns$k_sample_fourth_moment(values, sizes))
    m <- sums$permutation
    refined <- .Call("_Sorvane_ChisqGammaUpperTail", sums$statistic, m[["mean"]],
                     m[["variance"]], m[["third"]], fourth, k - 1, PACKAGE = "Sorvane")
    if (!is.na(refined) && refined >= refined_switch(sizes, FALSE)) return(done("chisq-gamma"))
    law <- if (is.na(refined)) "gamma" else "chisq-gamma"
    if (law == "chisq-gamma" || n * k * B > limits$cheap_draw_cells) {
      if (tail_count(FALSE) || (few_distinct && tail_count(TRUE))) return(done("tail"))
      return(done(law))
    }
  }
  # k samples always draw where they reach here
  drawn <- draws(min(B, most), limits$sequential_stop)
  if (drawn[[2]] < limits$sequential_stop) {
    if (!counted && tail_count(FALSE)) return(done("tail"))
    if (few_distinct && tail_count(TRUE)) return(done("tail"))
    drawn <- draws(most, limits$precise_stop)
    if (drawn[[2]] < limits$sequential_stop && !few_distinct && tail_count(TRUE)) {
      return(done("tail"))
    }
    return(done("permutation"))
  }
  draws(most, limits$precise_stop)
  done("permutation")
}

# The short name of the method that a method string says was taken.
taken_of <- function(method) {
  keys <- c("chi-squared term" = "chisq-gamma", "three-moment gamma" = "gamma",
            "exact tail count" = "tail", "importance sampling" = "importance",
            "random" = "permutation", "lattice paths" = "paths", "exact" = "exact")
  for (k in names(keys)) if (grepl(k, method, fixed = TRUE)) return(keys[[k]])
  "other"
}

# One design: a list of data sets (each a list of samples), timed call by call.
profile_design <- function(name, data, peer) {
  rows <- lapply(seq_along(data), function(i) {
    s <- data[[i]]
    set.seed(i)
    auto <- seconds(run_test(s))
    gamma <- seconds(run_test(s, method = "gamma"))
    peer_time <- seconds(peer(s))$time
    set.seed(i)
    route <- if (length(s) == 2L) route_two(s[[1]], s[[2]]) else route_k(s)
    steps <- tapply(route$steps$time, route$steps$step, sum)
    # the proposed rule (tools/results/fitted-law-error.md): the chi-squared + gamma law is kept
    # without tail methods where it fits, every sample has at least 50 values and its p-value is
    # at least 1e-5; the call would then cost the pass, the fourth moment and the R layer
    # (auto's time less that of the steps after the fourth moment)
    covered <- !is.na(route$refined) && min(lengths(s)) >= 50 && route$refined >= 1e-5
    later <- sum(route$steps$time[!route$steps$step %in% c("T and moments", "fourth moment")])
    projected <- if (covered) max(auto$time - later, 0) else auto$time
    data.frame(design = name, set = i, auto = auto$time, projected = projected, gamma = gamma$time,
               peer = peer_time,
               p = auto$value$p.value, method = taken_of(auto$value$method),
               route = route$method, tried = paste(unique(route$steps$step), collapse = ", "),
               t(setNames(as.numeric(steps), names(steps))), check.names = FALSE)
  })
  all <- Reduce(function(a, b) merge(a, b, all = TRUE, sort = FALSE), rows)
  all
}

# "auto" or another method as users call it: teststat_test(x, y) for two samples
run_test <- function(s, ...) {
  if (length(s) == 2L) teststat_test(s[[1]], s[[2]], ...) else teststat_test(s, ...)
}
ks_peer <- function(s) suppressWarnings(stats::ks.test(s[[1]], s[[2]], exact = FALSE))
kruskal_peer <- function(s) stats::kruskal.test(s)
# loops over the same data timed whole, each method's loop in one go
loop_time <- function(data, f) seconds(for (s in data) f(s))$time

set.seed(4001)
designs <- list(
  list(name = "500 x 300 + 300 exponential, rates 1 and 1.1", peer = ks_peer,
       data = replicate(500, list(rexp(300, 1), rexp(300, 1.1)), simplify = FALSE)),
  list(name = "2000 x 30 + 30 normal, shift 0.3 sd", peer = ks_peer,
       data = replicate(2000, list(rnorm(30, 0.3), rnorm(30)), simplify = FALSE)),
  list(name = "1 x 2e5 + 2e5 normal rounded to 0.1, shift 0.01 sd", peer = ks_peer,
       data = list(list(round(rnorm(2e5, 0.01), 1), round(rnorm(2e5), 1)))),
  list(name = "1 x 2e5 + 2e5 normal rounded to 0.1, null", peer = ks_peer,
       data = list(list(round(rnorm(2e5), 1), round(rnorm(2e5), 1)))),
  list(name = "300 x 3 samples of 10, one shifted 0.3 sd", peer = kruskal_peer,
       data = replicate(300, list(rnorm(10, 0.3), rnorm(10), rnorm(10)), simplify = FALSE)),
  list(name = "300 x 3 samples of 10, null", peer = kruskal_peer,
       data = replicate(300, list(rnorm(10), rnorm(10), rnorm(10)), simplify = FALSE)),
  list(name = "1 x 1e4 groups of 10, null", peer = kruskal_peer,
       data = list(split(rnorm(1e5), rep(seq_len(1e4), each = 10)))))

per_set <- list()
lines <- c("| design | sets | auto: s per call (mean) | median | largest | auto loop / peer loop | with the proposed rule (projected) | gamma loop / peer loop | auto / gamma | methods taken | route agrees |",
           "|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|")
split_lines <- c("| design | method taken | sets | p-values | auto: total s | share of the design's auto time | the route's time by step tried, summed over the sets |",
                 "|---|---|---:|---|---:|---:|---|")
format_p_range <- function(p) {
  if (length(p) == 1L) return(sprintf("%.2g", p))
  sprintf("%.2g to %.2g", min(p), max(p))
}
for (d in designs) {
  cat(d$name, "\n")
  rows <- profile_design(d$name, d$data, d$peer)
  per_set[[d$name]] <- rows
  # whole loops, interleaved: auto, gamma, peer
  loops <- vapply(1:3, function(r) c(
    auto = loop_time(d$data, run_test),
    gamma = loop_time(d$data, function(s) run_test(s, method = "gamma")),
    peer = loop_time(d$data, d$peer)), c(auto = 0, gamma = 0, peer = 0))
  loops <- apply(loops, 1, stats::median)
  taken <- table(rows$method)
  # the loop less the time the rule would save, set by set
  saved <- sum(rows$auto - rows$projected)
  lines <- c(lines, sprintf("| %s | %d | %.2g | %.2g | %.2g | %.2f | %.2f | %.2f | %.2f | %s | %d / %d |",
    d$name, nrow(rows), loops[["auto"]] / nrow(rows), stats::median(rows$auto), max(rows$auto),
    loops[["auto"]] / loops[["peer"]], max(loops[["auto"]] - saved, 0) / loops[["peer"]],
    loops[["gamma"]] / loops[["peer"]], loops[["auto"]] / loops[["gamma"]],
    paste(sprintf("%s %d", names(taken), as.integer(taken)), collapse = ", "),
    sum(rows$method == rows$route), nrow(rows)))
  step_names <- setdiff(names(rows), c("design", "set", "auto", "projected", "gamma", "peer", "p", "method",
                                       "route", "tried"))
  # grouped by the method taken and the steps tried on the way
  groups <- split(rows, paste(rows$method, "|", rows$tried))
  for (g in names(groups)[order(-vapply(groups, function(r) sum(r$auto), 0))]) {
    r <- groups[[g]]
    step_sum <- colSums(r[, step_names, drop = FALSE], na.rm = TRUE)
    step_sum <- step_sum[step_sum > 0]
    shares <- sort(step_sum / sum(step_sum), decreasing = TRUE)
    split_lines <- c(split_lines, sprintf("| %s | %s | %d | %s | %.3g | %.0f %% | %s |", d$name,
      r$method[[1]], nrow(r), format_p_range(r$p), sum(r$auto), 100 * sum(r$auto) / sum(rows$auto),
      paste(sprintf("%s %.0f %%", names(shares), 100 * shares), collapse = "; ")))
  }
}

# Threads: one test at 1, 2 and `many_threads` threads (the route and the method do not change).
set.seed(4002)
thread_cases <- list(
  "14 + 14 normal, permutation B = 9999" = list(s = list(rnorm(14, 0.5), rnorm(14)),
                                                 f = function(s) run_test(s, method = "permutation", B = 9999)),
  "14 + 14 t(1), auto (lumpy: random draws)" = list(s = list(rt(14, 1) + 1, rt(14, 1)),
                                                    f = function(s) run_test(s)),
  "2e5 + 2e5 rounded normal, auto" = list(s = designs[[4]]$data[[1]], f = function(s) run_test(s)),
  "300 + 300 exponential, auto (a set that tries the tail methods)" = NULL)
slow <- per_set[[1]][order(-per_set[[1]]$auto), ][1, ]
thread_cases[[4]] <- list(s = designs[[1]]$data[[slow$set]], f = function(s) run_test(s))
thread_lines <- c(sprintf("| test | method taken | 1 thread: s | 2 threads / 1 | %d threads / 1 |", many_threads),
                  "|---|---|---:|---:|---:|")
for (name in names(thread_cases)[many_threads > 1]) {
  tc <- thread_cases[[name]]
  time_at <- function(threads) {
    options(sorvane.threads = threads)
    on.exit(options(sorvane.threads = 1))
    set.seed(1)
    time_call(function() tc$f(tc$s), min_time = 0.2)
  }
  times <- vapply(c(1, 2, many_threads), function(th) stats::median(replicate(5, time_at(th))), 0)
  set.seed(1)
  thread_lines <- c(thread_lines, sprintf("| %s | %s | %.3g | %.2f | %.2f |", name,
    taken_of(tc$f(tc$s)$method), times[[1]], times[[2]] / times[[1]], times[[3]] / times[[1]]))
}

notes <- c("Notes:", "",
  paste("* The route is what src/auto_policy.cpp does, stepped through from R; \"route",
        "agrees\" counts the sets where its last method is the one \"auto\" returned. The",
        "estimate over exchanges and the random draws of the route use other streams than",
        "\"auto\", so a set near a switch can end differently between runs (the threads' table",
        "draws with another seed than the first)."),
  paste("* \"with the proposed rule\": the auto loop less, for every set the rule of",
        "tools/results/fitted-law-error.md covers (a chi-squared term fits, every sample at",
        "least 50 values, the law's p at least 1e-5), the time of the steps after the fourth",
        "moment. A projection from this run, not a measured build."),
  paste("* At most 3 threads were used (the machine is shared); the figures of the issue at",
        "the default thread count (15 here) are not re-measured."))
write.csv(do.call(rbind, lapply(per_set, function(r) r[, c("design", "set", "auto", "projected", "gamma",
                                                          "peer", "p", "method", "route", "tried")])),
          file.path("tools", "results", "auto-cost.csv"), row.names = FALSE)
write_result("auto-cost", c(
  "# The cost of \"auto\" (tools/auto-cost.R)", "",
  sprintf("Sorvane %s, R %s, one thread unless said; %s.", packageVersion("Sorvane"),
          getRversion(), format(Sys.time(), "%Y-%m-%d")), "",
  "Time per call and loops against the peer (ks.test(exact = FALSE) for two samples, kruskal.test() for k), loops timed whole (median of 3):", "",
  lines, "",
  "Where the time of \"auto\" goes: the steps of its route, timed one by one from R (route_two(), route_k()):", "",
  split_lines, "",
  "Threads (median of 5 timings):", "", thread_lines, "", notes))
