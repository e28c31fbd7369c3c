# The engine that the two- and k-sample tests share: the method that "auto" takes, the limits of
# each method, and the result.

# The test over `count` equally likely splits or assignments (`unit`) of `n` pooled values, by
# the method asked for ("auto" resolved here): `pass()` gives the statistic and its moments,
# `exact()` the share of all, `random(B, most)` the draws of random ones (random_split_draws():
# B, or from B on up to `most` of them, each costing `draw_cost` cells), and
# `fourth()` the fourth central moment, which refines the gamma path of "auto" with a chi-squared
# term of `degrees` degrees of freedom (k - 1 for k samples). `log_count` is the log of `count`
# (which may be Inf), `tail()` the exact count of the tail within a budget (tail_split_count())
# and `least()` whether T is at its smallest over splits; NULL where there is none.
permutation_test <- function(method, B, count, unit, n, cell_limit, pass, exact, random, title,
                             data_name, call, fourth, degrees = 1, log_count = log(count),
                             tail = NULL, least = NULL, draw_cost = n) {
  # only "auto" draws on beyond B: a B given by the user selects "permutation"
  sequential <- method == "auto"
  drawn <- NULL
  enumerable <- count * n <= cell_limit || count <= exact_split_limit
  if (method == "exact" && !enumerable) {
    sorvane_abort(sprintf(paste(
      "`method = \"exact\"` would enumerate %s %s of %d pooled values, too many;",
      "use `method = \"gamma\"` or `method = \"permutation\"`."), format_count(count), unit, n),
      call)
  }
  sums <- pass()
  statistic <- statistic_in_units(sums$statistic, sums$scale, call)
  moments <- sums$permutation
  tail_p <- NULL
  if (method == "auto") {
    method <- if (enumerable) "exact" else if (gamma_unreliable(sums)) "permutation" else "gamma"
    if (method == "permutation") {
      tail_p <- counted_tail(tail, count, log_count)
      if (!is.null(tail_p)) method <- "tail"
    } else if (method == "gamma") {
      chosen <- auto_gamma_method(sums$statistic, moments, fourth(), count, n, B, degrees,
                                  log_count, tail)
      method <- chosen$method
      tail_p <- chosen$tail
    }
  }
  if (is.null(tail_p)) {
    tail_p <- switch(method,
      gamma = gamma_tail(sums$statistic, moments[["mean"]], moments[["variance"]],
                         moments[["third"]], count, log_count),
      exact = with_log(exact()),
      permutation = {
        drawn <- random(B, if (sequential) sequential_most(B, draw_cost) else B)
        # at least the observed split's own share, which B beyond the splits can undercut
        floored_tail(with_log(random_draws_p_value(drawn, B)), count, log_count)
      }
    )
  }
  if (method %in% c("gamma", "chisq-gamma") &&
      at_smallest_statistic(sums$statistic, moments[["mean"]], least)) {
    tail_p <- with_log(1)
  }
  label <- switch(method,
    gamma = "three-moment gamma approximation",
    `chisq-gamma` = "gamma approximation with a chi-squared term, four moments",
    exact = sprintf("exact, over all %s %s", format_count(count), unit),
    tail = sprintf("exact tail count over all %s %s", format_count(count), unit),
    permutation = random_draws_label(drawn, B, unit)
  )
  p_value <- max(tail_p[["p"]], smallest_p_value)
  result <- list(
    statistic = c(T = statistic),
    p.value = p_value,
    log.p.value = tail_p[["log"]],
    p.value.se = if (is.null(drawn)) NA_real_ else monte_carlo_se(p_value, drawn[["draws"]]),
    method = sprintf("%s integrated squared ECDF difference test (%s)", title, label),
    alternative = "two-sided",
    data.name = data_name,
    moments = raw_moments(moments, sums$scale)
  )
  # not structure(), which costs a small test a tenth of its time
  class(result) <- c("sorvane_htest", "htest")
  result
}

# The exact method enumerates choose(N, p) splits of N pooled values: at most 2^26 splits times N
# (N = 24 for balanced samples), which takes about 20 ms, or at most as many splits as "auto"
# would draw at random instead (5001 for one value against 5000).
exact_cell_limit <- 2^26

exact_split_limit <- 9999

# Three moments describe the distribution of T over splits unless the term of one gap carries
# much of its variance on its own: an outlier, a tail of a heavy-tailed sample, or data with few
# distinct values, where T over splits is lumpy. Beyond this share "auto" draws random splits.
lumpy_share <- 0.1

gamma_unreliable <- function(sums) sums$top_share > lumpy_share

# Where no chi-squared term fits the four moments, T over splits is more skewed than the
# chi-squared model allows (a small sample beside a large one, on skewed data), and there the
# three-moment gamma is conservative at the usual levels: 0.3 to 0.8 points too few rejections
# at 5 %. "auto" then draws B random splits instead, where they are cheap (at most this many
# splits times pooled values: 1677 values at the default B = 9999, about 30 ms) and the gamma
# p-value is within their resolution (below 10^-3 the gamma p-value is kept, so that a strong
# effect keeps its small p-value).
random_fallback_cell_limit <- 2^24

random_fallback_p <- 1e-3

# The budget of the exact tail count in "auto": states of its table of bounds and nodes of its
# search, about 13 ns each (1e8 nodes took 1.3 s), so that a search that does not finish costs
# at most about 7 ms before "auto" takes another way.
tail_count_budget <- 2^19

# Below this refined p-value "auto" counts the tail exactly where the count finishes: the refined
# law falls at the rate of its chi-squared term, while T over splits is bounded, so deep in the
# tail the refined p-value is too large by factors that grow without bound (against exact counts
# of 12 + 16 to 30 + 30 normal and 30 + 30 lognormal samples, a median 117 % too large in
# [1e-8, 1e-4) and a median factor 196 below 1e-8: tools/tail-accuracy.R), and there the count
# finishes quickest. Above it the count would seldom finish within its budget.
refined_count_p <- 1e-4

# The exact p-value and its log from the tail count `tail()` (NULL: none), or NULL where its
# budget ran out. The count includes the observed split, so it is at least 1.
counted_tail <- function(tail, count, log_count) {
  if (is.null(tail)) return(NULL)
  counted <- tail()
  if (!counted$finished) return(NULL)
  if (!is.na(counted$count) && is.finite(count)) return(with_log(counted$count / count))
  log_p <- max(counted$log_count, 0) - log_count
  with_log(exp(log_p), log_p)
}

# How "auto" goes on where it would take the gamma method, for the statistic `t` of `n` pooled
# values with its moments over `count` splits or assignments (`log_count` its log): the method
# ("chisq-gamma", "tail", "gamma" or "permutation") and its p-value with its log (`tail`, see
# with_log(); NULL for random splits still to be drawn) and the p-value shown (`p_value`).
# Where no chi-squared term fits, the exact count of the tail, `tail()` (NULL: none), is tried
# first.
auto_gamma_method <- function(t, moments, fourth, count, n, B, degrees = 1,
                              log_count = log(count), tail = NULL) {
  chosen <- function(method, tail_p) {
    list(method = method, tail = tail_p,
         p_value = if (is.null(tail_p)) NA_real_ else max(tail_p[["p"]], smallest_p_value))
  }
  refined <- chisq_gamma_tail(t, moments, fourth, count, log_count, degrees)
  if (!is.null(refined) && refined[["p"]] >= refined_count_p) {
    return(chosen("chisq-gamma", refined))
  }
  counted <- counted_tail(tail, count, log_count)
  if (!is.null(refined)) return(chosen(if (is.null(counted)) "chisq-gamma" else "tail",
                                       if (is.null(counted)) refined else counted))
  if (!is.null(counted)) return(chosen("tail", counted))
  gamma <- gamma_tail(t, moments[["mean"]], moments[["variance"]], moments[["third"]], count,
                      log_count)
  if (gamma[["p"]] >= random_fallback_p && n * B <= random_fallback_cell_limit) {
    return(chosen("permutation", NULL))
  }
  chosen("gamma", gamma)
}

# Random draws in "auto" go on beyond B = 9999 until this many have a statistic at least T, which
# puts the relative standard error of the p-value at about 1 / sqrt(100) = 10 % or below, or
# until they cost this many cells (draws times pooled values, times samples for k samples):
# 0.15 to 0.26 s at 2 to 4 ns a cell (1.1e6 splits of 60 values took 0.18 s).
sequential_stop <- 100

sequential_cell_budget <- 2^26

# The most draws of "auto" for draws of `draw_cost` cells each: fixed by the design alone, before
# any is drawn, and never below B.
sequential_most <- function(B, draw_cost) {
  max(B, min(.Machine$integer.max, floor(sequential_cell_budget / draw_cost)))
}

# The p-value of random draws (random_split_draws()): (1 + b) / (B + 1) for b of B draws with a
# statistic at least T; where the draws went on beyond the first `least` and stopped at the
# `stop`-th such draw, stop / draws, Besag and Clifford's sequential p-value.
random_draws_p_value <- function(drawn, least, stop = sequential_stop) {
  b <- drawn[["count"]]
  draws <- drawn[["draws"]]
  if (draws > least && b >= stop) b / draws else (1 + b) / (draws + 1)
}

# The Monte Carlo standard error of a p-value p from `draws` random draws, sqrt(p (1 - p) / draws).
monte_carlo_se <- function(p, draws) sqrt(p * (1 - p) / draws)

# How the random draws are named in the method string: their number, and why they stopped where
# "auto" drew on beyond B.
random_draws_label <- function(drawn, B, unit) {
  draws <- drawn[["draws"]]
  label <- sprintf("%s random %s", format_count(draws),
                   if (draws == 1) sub("s$", "", unit) else unit)
  if (draws <= B) return(label)
  if (drawn[["count"]] >= sequential_stop) {
    return(sprintf("%s, drawn until %d had a statistic at least T", label, sequential_stop))
  }
  sprintf("%s, as many as its budget allows", label)
}

# T in the units of the data, or the package's error when it is beyond the range of doubles.
statistic_in_units <- function(statistic, scale, call) {
  value <- statistic * scale
  if (!is.finite(value)) {
    sorvane_abort(sprintf(paste(
      "The statistic T of these samples is about %s, beyond the range of double precision;",
      "rescale the samples (T scales with them)."),
      format_power_of_ten(log10(statistic) + log10(scale))), call)
  }
  value
}

format_power_of_ten <- function(e) sprintf("10^%d", as.integer(floor(e)))
