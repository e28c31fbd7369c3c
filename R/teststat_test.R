#' Two-sample and k-sample test of equal distributions
#'
#' Tests whether `x` and `y` come from the same distribution with the statistic
#' \eqn{T = \frac{pq}{p+q} \int (F_x - F_y)^2 \, dt}{T = pq/(p+q) * integral of (F_x - F_y)^2 dt}
#' of [teststat_statistic()], where \eqn{F_x} and \eqn{F_y} are the empirical distribution
#' functions of the samples and \eqn{p} and \eqn{q} their sizes. \eqn{T} is large when the two
#' distribution functions lie apart anywhere, so the test has power against any difference: of
#' location, of scale, of shape. With a list of \eqn{k} samples, or a formula whose group has
#' \eqn{k} levels, it tests whether all come from one distribution (see "k samples").
#'
#' @inheritParams teststat_statistic
#' @param method How the p-value is computed; the default `"auto"` chooses for you:
#'   * `"exact"`: counts every way of splitting the pooled values into samples of sizes
#'     \eqn{p} and \eqn{q}; possible for small samples (up to about 24 pooled values in two
#'     samples of similar size, or one value against up to 9998);
#'   * `"permutation"`: draws `B` such splits at random (exactly `B`);
#'   * `"gamma"`: a smooth approximation with the exact mean, variance and skewness of
#'     \eqn{T} over all splits; fast at any size;
#'   * `"auto"`: see "Which method `"auto"` takes"; besides these, it counts the splits in the
#'     tail exactly where that is quick (the "exact tail count").
#'
#'   The name must be given in full.
#' @param B The number of random splits (random assignments, for k samples): a positive whole
#'   number of at most \eqn{2^{31} - 1}{2^31 - 1}. Given while `method` is `"auto"` (by
#'   default or by name), it selects random splits; given with `"gamma"` or `"exact"`, which
#'   draw none, it is an error. Left out, `"permutation"` takes 9999, and `"auto"`, where it
#'   draws random splits, takes at least 9999 and draws on where their p-value is small (see
#'   "Random splits and their standard error").
#' @return An object of class `c("sorvane_htest", "htest")` (an `"htest"`, printed as one with
#'   a line for the Monte Carlo standard error where there is one) with
#'   \item{statistic}{\eqn{T}, named `"T"`.}
#'   \item{p.value}{the p-value; never below the smallest positive normal double
#'     (`.Machine$double.xmin`, about 2.2e-308), where `log.p.value` carries it.}
#'   \item{log.p.value}{the natural log of the p-value, also where the p-value is below the
#'     smallest double (useful for plots of \eqn{-\log_{10} p}{-log10 p}).}
#'   \item{p.value.se}{the Monte Carlo standard error of a p-value from random splits or
#'     assignments, \eqn{\sqrt{p (1 - p) / B}}{sqrt(p (1 - p) / B)} for the p-value \eqn{p}
#'     from \eqn{B} draws; `NA` for the exact, exact tail count and fitted-law p-values, which
#'     involve no chance.}
#'   \item{method}{a description of the test and of how the p-value was computed.}
#'   \item{alternative}{`"two-sided"`.}
#'   \item{data.name}{the names of the samples.}
#'   \item{moments}{the exact moments of \eqn{T} over all splits, as
#'     [teststat_null_moments()] gives them.}
#' @details
#' **The null hypothesis.** If both samples come from one distribution, then given the pooled
#' values every split of them into samples of sizes \eqn{p} and \eqn{q} is equally likely. The
#' p-value is the share of splits whose statistic is at least the observed \eqn{T} (statistics
#' equal to \eqn{T} up to rounding count as at least as large). Every method computes or
#' approximates this one share, so the test is valid for any distribution, continuous or
#' discrete, with or without ties. With `B` random splits the p-value is
#' \eqn{(1 + \#\{T^* \ge T\}) / (B + 1)}{(1 + #(T* >= T)) / (B + 1)}; they are drawn by the
#' package's own generator (xoshiro256++, with unbiased bounded integers by Lemire's method),
#' seeded by eight draws from R's random number generator, so that `set.seed()` makes them
#' reproducible. (Sorvane 0.5.0 drew them with R's index sampling, 7 to 10 times slower, so its
#' random-split p-values differ within Monte Carlo error.)
#'
#' **Which method `"auto"` takes.** In plain words:
#' * **Small samples are exact.** When every split can be counted quickly, `"auto"` counts them
#'   all. The p-value is exact and involves no chance.
#' * **Larger samples get a fitted law.** Otherwise it fits a law to the exact moments of
#'   \eqn{T} over all splits: a chi-squared term plus a gamma, matched to four moments, where
#'   such a law has them, else the three-moment gamma of `"gamma"`. The p-value is
#'   deterministic and costs about as much as `ks.test()`.
#' * **Lumpy, very skewed and far-tail cases are counted exactly where that is quick.**
#'   Moments describe the distribution of \eqn{T} over splits poorly when one gap between
#'   sorted values dominates it (an outlier, a heavy tail, few distinct values such as counts
#'   or binary data), when a small sample stands beside a large one on skewed data, and far in
#'   the tail (below a fitted p-value of 1e-4). There `"auto"` first counts the splits whose
#'   statistic is at least \eqn{T} exactly (see "The exact tail count"); this finishes in a few
#'   milliseconds for strong effects, separated samples and few distinct values.
#' * **Otherwise random splits.** Where the count does not finish within its budget, `"auto"`
#'   draws random splits, so the p-value varies a little from run to run: call [set.seed()]
#'   first to make it reproducible; `p.value.se` gives its standard error. It draws 9999, and
#'   more where fewer than 100 of them reach \eqn{T}, so that a small p-value keeps a relative
#'   standard error of about 10 % instead of stopping at 1 / 10000 (see "Random splits and
#'   their standard error"). It keeps the fitted law instead where the draw would be costly or
#'   where the fitted p-value is below 0.001.
#'
#' The `method` string of the result says which was taken, for example "exact, over all
#' 184,756 splits", "exact tail count over all ..." or "9,999 random splits". Report it with
#' the statistic and the p-value.
#'
#' **Random splits and their standard error.** A p-value from random splits estimates the
#' share of all splits with a statistic at least \eqn{T}; its Monte Carlo standard error,
#' `p.value.se`, is \eqn{\sqrt{p (1 - p) / B}}{sqrt(p (1 - p) / B)} for the p-value \eqn{p}
#' from \eqn{B} draws, and print shows it. With `B` given, or `method = "permutation"`, exactly
#' `B` splits are drawn and \eqn{p = (1 + b) / (B + 1)}{p = (1 + b) / (B + 1)}, \eqn{b} of
#' them reaching \eqn{T}. `"auto"` draws sequentially: 9999 first, and where fewer than 100 of
#' them reach \eqn{T} (a p-value below about 0.01), on until the 100th does, at draw \eqn{L},
#' which gives Besag and Clifford's (1991) \eqn{p = 100 / L}{p = 100 / L} with a relative
#' standard error of about \eqn{1 / \sqrt{100}}{1 / sqrt(100)} = 10 %; or until its budget,
#' \eqn{2^{26}}{2^26} draws times pooled values (times \eqn{k} for \eqn{k} samples; 1.1
#' million splits of 60 values), which took 0.15 to 0.26 s, is spent, with the ordinary
#' \eqn{(1 + b) / (B + 1)}{(1 + b) / (B + 1)} of all drawn.
#' The budget depends on the sizes alone, and the rule stops on the count of draws reaching
#' \eqn{T}, never on time, so `set.seed()` reproduces it. The p-value is valid: under the null,
#' with continuous data, it takes each of its values \eqn{a} with \eqn{P(p \le a) = a}{P(p <=
#' a) = a} exactly (the probabilities of the rule's outcomes integrate in closed form over the
#' uniform share of splits reaching \eqn{T}; ties make it conservative), and on the same
#' pooled values and seed it does not increase as \eqn{T} grows. On 10 + 30 normal values
#' with an outlier (exact p-value 3.45e-4, by the exact tail count), `"auto"` draws about
#' 290,000 splits in 40 ms, and over 300 seeds its error had standard deviation 0.99 of the
#' stated standard error; 9999 splits would give 4e-4 with a relative error of 50 %. The size
#' of `"auto"` on three samples of 10 normal values, where it draws random assignments in 95
#' % of data sets, is in "How accurate".
#'
#' **The exact tail count.** \eqn{T} is a sum over the gaps between blocks of tied pooled
#' values of non-negative terms that depend only on how many values of `x` lie below each gap,
#' so the splits are paths through a lattice of (block, count) states. The count goes along
#' these paths by branch and bound: the smallest and the largest sums that the rest of a path
#' can add are known for every state, so a partial path whose sum plus the smallest rest
#' reaches \eqn{T} counts all its completions at once (a binomial coefficient), and one whose
#' sum plus the largest rest stays below is dropped. It gives the enumeration's count on every
#' design (tested on thousands of small ones, ties included). Far tails and few distinct
#' values finish fastest: separated samples of 30 + 30 values in 178 nodes (the exact
#' \eqn{2 / \binom{60}{30} = 1.7 \times 10^{-17}}{2 / choose(60, 30) = 1.7e-17}), two binary
#' samples of \eqn{10^5}{1e5} values in 60,000 nodes (15 ms). It stops after
#' \eqn{2^{19}}{2^19} nodes (about 7 ms), and `"auto"` then goes on as above.
#'
#' **P-values in the far tail.** Every p-value is at least the observed split's share,
#' \eqn{1 / \binom{N}{p}}{1 / choose(N, p)} (for \eqn{k} samples \eqn{\prod n_i! / N!}{prod
#' n_i! / N!}), formed in logs so that it does not vanish where the number of splits is beyond
#' the doubles. The gamma laws' tails are formed in logs where they underflow, and
#' `log.p.value` carries them. A \eqn{T} at its smallest over splits (\eqn{T = 0} in
#' particular) gets p-value 1 by every method. Far in the tail the fitted laws are too large:
#' on 216 seeded shifted data sets against exact p-values, the refined law was a median 64 %
#' too large in \eqn{[10^{-8}, 10^{-4})}{[1e-8, 1e-4)} and by a median factor of 210 below
#' \eqn{10^{-8}}{1e-8}, which is why `"auto"` counts there (`tools/tail-accuracy.R`).
#'
#' **How accurate.** The size of `"auto"` was measured by seeded simulation on 49 designs
#' (sizes 2 + 9 to 100 + 100; normal, skewed, heavy-tailed, rounded, count and binary data;
#' 20000 data sets each) and compared with the exact test on the same data: on continuous data
#' it is within simulation error of the nominal 1, 5 and 10 % levels, and on discrete data it
#' is that of the exact test, which ties make lower. `vignette("validation", package =
#' "Sorvane")` gives the tables, the accuracy of each method against long runs of random
#' splits, and the scripts that reproduce them. The sequential draws of `"auto"` change a
#' p-value only where 9999 draws give one below 0.0101, so on the same draws they reject at
#' 1, 5 and 10 % exactly as 9999 draws do; on 4000 seeded null data sets each
#' (`tools/sequential-size.R`), three samples of 10 normal values (random assignments in 99
#' %, drawn on in 0.9 %) rejected at 0.88, 5.33 and 10.78 % (standard errors 0.16, 0.34,
#' 0.47) and at 0.03 % at 0.1 % (0.07 % with 9999 draws), in a median 3 ms and at most 63 ms;
#' 10 + 30 Cauchy values (random splits in 84 %) at 0.75, 4.23 and 8.67 %, and at 0.15 % at
#' 0.1 % (0.15 % with 9999 draws).
#'
#' **T weighs differences by distance.** Each gap between sorted pooled values enters
#' \eqn{T} with its width, so \eqn{T} is not rank-invariant: a monotone transformation of the
#' data changes it, and one far outlier can make the largest part of it. The p-values stay
#' valid (they are over splits of these very values), but the power lies in differences on
#' the data scale; for a rank-based test use [stats::wilcox.test()] or [stats::ks.test()].
#'
#' **Units.** The p-value does not depend on the units of the data: it is the same at every
#' scale from \eqn{10^{-300}}{1e-300} to \eqn{10^{300}}{1e300}, and gaps beyond the largest
#' double (between \eqn{-10^{308}}{-1e308} and \eqn{10^{308}}{1e308}) cause no overflow. A
#' \eqn{T} beyond the range of doubles is an error; moments beyond it are `Inf` or 0 in
#' `$moments`, while the p-value is computed from rescaled ones. A variance that rounding makes
#' negative (where it is 0 up to rounding) is 0 in `$moments`, as in [teststat_null_moments()].
#'
#' **The laws in detail.** `"gamma"` matches a shifted gamma (Pearson type III) distribution
#' to the mean \eqn{\mu}, variance \eqn{\sigma^2} and skewness \eqn{\gamma} of \eqn{T} over all
#' splits: \eqn{T \approx \mu - 2\sigma/\gamma + G}{T ~ mu - 2 sigma / gamma + G}, with
#' \eqn{G} gamma of shape \eqn{4/\gamma^2} and scale \eqn{\sigma\gamma/2}{sigma gamma / 2}
#' (mirrored for a negative skewness, normal for none). Over splits, \eqn{T} is close to a
#' weighted sum of \eqn{\chi^2_1}{chi^2_1} terms whose largest weight carries most of the
#' variance, and the three-moment gamma smooths that term's shape away, which makes it a
#' little conservative at 5 and 10 %; `"auto"` therefore fits
#' \eqn{a\chi^2_1 + S + G}{a chi^2_1 + S + G} (a weight \eqn{a}, a shift \eqn{S} and a gamma
#' \eqn{G}) to the four moments over splits where such a law has them. A p-value is 1 when
#' every split has the same \eqn{T} (all values equal, for instance).
#'
#' **Other packages.** \eqn{T} equals the univariate statistic of `cramer::cramer.test()` and
#' half the energy statistic of `energy::eqdist.etest()` on the same two samples (to 4e-15 and
#' 3e-14 relative on 50 pairs of samples, with cramer 0.9.4 and energy 1.7.12), so results can
#' be compared with theirs.
#' @section k samples:
#' `teststat_test(x)` with `x` a list of \eqn{k \ge 3}{k >= 3} samples (a data frame counts as
#' the list of its columns), or a formula whose group has \eqn{k} levels, tests whether all
#' come from one distribution with \eqn{T_k} of [teststat_statistic()]; a list of two samples
#' gives the two-sample test. Under the null every assignment of the pooled values to samples
#' of the given sizes is equally likely, and the methods are those above over assignments:
#' `"exact"` counts all \eqn{N! / (n_1! \cdots n_k!)}{N! / (n_1! ... n_k!)} of them when that
#' is quick (4 + 5 + 5 values: 252,252 assignments), `"permutation"` draws `B`, `"gamma"` fits
#' the exact moments over all assignments, and `"auto"` chooses by the two-sample rule, its
#' chi-squared term with \eqn{k - 1} degrees of freedom. The `method` string starts with the
#' number of samples ("3-sample ..."); `data.name` lists the samples' names, or says "k
#' samples" where they have none or there are more than five. The validation vignette gives
#' the size of the k-sample test.
#' @seealso [teststat_statistic()], [teststat_null_moments()]; [teststat_test_rows()] for many
#'   tests at once; [stats::ks.test()], the two-sample Kolmogorov-Smirnov test;
#'   `vignette("validation", package = "Sorvane")` for the measured accuracy.
#' @concept two-sample test
#' @concept equal distributions
#' @concept empirical distribution function
#' @concept permutation test
#' @concept energy distance
#' @concept Cramer test
#' @examples
#' set.seed(1)
#' x <- rnorm(40)
#' y <- rnorm(30, mean = 0.8)
#' teststat_test(x, y)
#' # small samples: the exact distribution over all splits
#' teststat_test(x[1:6], y[1:5])
#' teststat_test(x, y, method = "permutation", B = 999)$p.value
#' # three samples in a list
#' teststat_test(list(x, y, rnorm(20, mean = 0.4)))
#' @export
teststat_test <- function(x, ...) UseMethod("teststat_test")

#' @rdname teststat_test
#' @export
teststat_test.default <- function(x, y, method = c("auto", "gamma", "exact", "permutation"),
                                  B = 9999, na.rm = FALSE, ...) {
  data_name <- paste(sample_name(substitute(x)), "and", sample_name(substitute(y)))
  call <- user_call()
  check_dots_empty(..., call = call)
  # the arguments' names given as strings: deparsing them would cost more than the test of
  # two small samples
  method <- check_test_method(method, test_methods, !missing(B), call)
  B <- check_replicates(B, "B", call)
  na.rm <- check_flag(na.rm, "na.rm", call)
  samples <- check_test_pair(x, y, na.rm, call, list(substitute(x), substitute(y)))
  two_sample_test(samples[[1L]], samples[[2L]], method, B, data_name, call)
}

#' @rdname teststat_test
#' @export
teststat_test.list <- function(x, y, method = c("auto", "gamma", "exact", "permutation"),
                               B = 9999, na.rm = FALSE, ...) {
  call <- user_call()
  check_no_second_sample(missing(y), "x", call)
  check_dots_empty(..., call = call)
  method <- check_test_method(method, test_methods, !missing(B), call)
  B <- check_replicates(B, "B", call)
  na.rm <- check_flag(na.rm, "na.rm", call)
  samples <- check_test_samples(x, na.rm, "x", call)
  data_name <- samples_name(substitute(x), samples)
  if (length(samples) == 2L) {
    return(two_sample_test(samples[[1L]], samples[[2L]], method, B, data_name, call))
  }
  k_sample_test(samples, method, B, data_name, call)
}

#' @rdname teststat_test
#' @export
teststat_test.data.frame <- teststat_test.list

test_methods <- c("auto", "gamma", "exact", "permutation")

# The test of two checked samples.
two_sample_test <- function(x, y, method, B, data_name, call) {
  n <- length(x) + length(y)
  splits <- choose(n, length(x))
  permutation_test(method, B, splits, "splits", n, exact_cell_limit,
                   pass = function() pooled_pass(x, y),
                   exact = function() exact_split_p_value(x, y, splits),
                   random = function(B, most) random_split_draws(x, y, B, most),
                   "Two-sample", data_name, call,
                   fourth = function() split_fourth_moment(x, y),
                   log_count = lchoose(n, length(x)),
                   tail = function() tail_split_count(x, y, tail_count_budget),
                   least = function() every_split_at_least(x, y))
}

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

#' @export
print.sorvane_htest <- function(x, ...) {
  NextMethod()
  if (!is.null(x$p.value.se) && !is.na(x$p.value.se)) {
    cat(sprintf("Monte Carlo standard error of the p-value: %s\n\n",
                format(x$p.value.se, digits = 2)))
  }
  invisible(x)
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

# How a sample is named in the data name: its expression as the user wrote it. A value that
# do.call() put in its place is described, not deparsed (two vectors of 10^6 values took seconds
# and a string of megabytes).
sample_name <- function(expr) {
  if (is.symbol(expr)) return(as.character(expr))
  # deparse() costs a small test about a third of its time, so the commonest calls, data$column
  # and xs[[i]] (loops over data sets), are named without it
  if (is.call(expr) && length(expr) == 3L && is.symbol(expr[[2L]]) && is.symbol(expr[[3L]])) {
    operator <- expr[[1L]]
    parts <- c(as.character(expr[[2L]]), as.character(expr[[3L]]))
    # names that deparse() would quote take its path
    if (identical(make.names(parts), parts)) {
      if (identical(operator, quote(`$`))) return(paste0(parts[[1L]], "$", parts[[2L]]))
      if (identical(operator, quote(`[[`))) return(paste0(parts[[1L]], "[[", parts[[2L]], "]]"))
    }
  }
  if (is.call(expr) || (is.atomic(expr) && length(expr) == 1)) return(deparse1(expr))
  describe_object(expr)
}

# The exact method enumerates choose(N, p) splits of N pooled values: at most 2^26 splits times N
# (N = 24 for balanced samples), which takes about 20 ms, or at most as many splits as "auto"
# would draw at random instead (5001 for one value against 5000).
exact_cell_limit <- 2^26
exact_split_limit <- 9999

# A count in full digits with thousands separators, as in "184,756 splits"; beyond 2^53, where
# a double no longer holds every whole number, to three digits.
format_count <- function(x) {
  if (x > 1e300) return("more than 10^300")
  if (x > 2^53) return(sprintf("about %s", formatC(x, format = "e", digits = 2)))
  # the separators put in by a regular expression: format(big.mark = ) takes 150 microseconds,
  # more than a small exact test
  gsub("(?<=[0-9])(?=([0-9]{3})+$)", ",", sprintf("%.0f", x), perl = TRUE)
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

# A variance over splits at most this many machine epsilons times the squared mean is rounding:
# every split then has the same statistic. A true variance of one gap's term is never that small
# (it is 0 or at least of the order of 1 / N^2 times the squared mean).
constant_split_tolerance <- 64

# The smallest p-value a result shows; below it, only `log.p.value` carries the p-value. The
# smallest normal double, not the smallest subnormal, which keeps a single significant bit.
smallest_p_value <- .Machine$double.xmin

# Where a tail probability is below this, it is formed in logs.
underflow_p <- 1e-300

# A p-value and its natural log, c(p = , log = ).
with_log <- function(p, log_p = log(p)) c(p = p, log = log_p)

# The p-value, never below the share of the observed split itself among the `count` equally
# likely ones (`log_count` its log; `count` may be Inf).
floored_tail <- function(tail_p, count, log_count) {
  if (tail_p[["log"]] >= -log_count) return(tail_p)
  with_log(if (is.finite(count)) 1 / count else exp(-log_count), -log_count)
}

# Whether T is at its smallest over splits, so that every split counts: T = 0, or T at most the
# mean and `least()` (NULL: none) says so.
at_smallest_statistic <- function(t, mu, least) {
  t == 0 || (!is.null(least) && t <= mu && least())
}

# The gamma p-value and its log from the mean, variance and central third moment over all
# splits, never below the observed split's share. Single values: a small test spends most of
# its time in R calls, and this takes few.
gamma_tail <- function(t, mu, variance, third, count, log_count = log(count)) {
  if (variance <= constant_split_tolerance * .Machine$double.eps * mu * mu) return(with_log(1))
  p <- pearson3_upper_tail(t, mu, variance, third)
  log_p <- if (p >= underflow_p) log(p) else pearson3_log_upper_tail(t, mu, variance, third)
  floored_tail(with_log(p, log_p), count, log_count)
}

gamma_p_value <- function(t, mu, variance, third, splits, log_count = log(splits)) {
  max(gamma_tail(t, mu, variance, third, splits, log_count)[["p"]], smallest_p_value)
}

# The p-value of the law of a chi^2_v + S + G (v = degrees, a shift S and a gamma G) with the
# four moments over splits or assignments, never below the share of the observed one; NA where
# no such law has them (the fourth cumulant at or below that of the three-moment gamma, as in
# small pooled samples, or T more skewed than the law allows) or where every split has the same
# statistic, so that the caller takes another method.
chisq_gamma_p_value <- function(t, moments, fourth, splits, degrees = 1,
                                log_count = log(splits)) {
  tail_p <- chisq_gamma_tail(t, moments, fourth, splits, log_count, degrees)
  if (is.null(tail_p)) NA_real_ else max(tail_p[["p"]], smallest_p_value)
}

# The same with its log (NULL for NA), formed in logs where the tail underflows.
chisq_gamma_tail <- function(t, moments, fourth, count, log_count, degrees = 1) {
  mu <- moments[["mean"]]
  variance <- moments[["variance"]]
  if (variance <= constant_split_tolerance * .Machine$double.eps * mu * mu) return(NULL)
  p <- .Call(`_Sorvane_ChisqGammaUpperTail`, t, mu, variance, moments[["third"]], fourth,
             as.double(degrees))
  if (is.na(p)) return(NULL)
  log_p <- if (p >= underflow_p) log(p) else {
    .Call(`_Sorvane_ChisqGammaLogUpperTail`, t, mu, variance, moments[["third"]], fourth,
          as.double(degrees))
  }
  floored_tail(with_log(p, log_p), count, log_count)
}

# P(T* >= t) for the Pearson type III distribution with the given mean, variance and central
# third moment.
pearson3_upper_tail <- function(t, mu, variance, third) {
  pearson3_tail(t, mu, variance, third, FALSE)
}

# Its log, from the log tails of R's distribution functions, which do not underflow.
pearson3_log_upper_tail <- function(t, mu, variance, third) {
  pearson3_tail(t, mu, variance, third, TRUE)
}

pearson3_tail <- function(t, mu, variance, third, log_p) {
  if (!(variance > 0)) return(if (t > mu) (if (log_p) -Inf else 0) else (if (log_p) 0 else 1))
  sigma <- sqrt(variance)
  skew <- third / (variance * sigma)
  if (skew == 0) return(stats::pnorm(t, mu, sigma, lower.tail = FALSE, log.p = log_p))
  shape <- 4 / skew^2
  scale <- sigma * abs(skew) / 2
  shift <- mu - 2 * sigma / skew
  if (skew > 0) {
    stats::pgamma(max(t - shift, 0) / scale, shape, lower.tail = FALSE, log.p = log_p)
  } else {
    # the mirror image, bounded above by the shift
    stats::pgamma(max(shift - t, 0) / scale, shape, lower.tail = TRUE, log.p = log_p)
  }
}

# The n x ncol(chosen) matrix with a 1 at the positions listed in each column of `chosen`.
indicator_matrix <- function(chosen, n) {
  indicator <- matrix(0L, n, ncol(chosen))
  indicator[cbind(as.vector(chosen), rep(seq_len(ncol(chosen)), each = nrow(chosen)))] <- 1L
  indicator
}

# The statistics of the splits in an indicator matrix, over the positive gaps `g`.
indicated_statistics <- function(indicator, g, p, q) {
  split_statistics(g$gaps, column_cumsums(indicator)[g$at, , drop = FALSE], g$at, p, q)
}

# The statistics of every split of the pooled sample. T is symmetric in the two samples, so the
# subsets of the smaller size are enumerated; their indicators are built in blocks of about 2^22
# cells (one value against 5000 makes 5001 splits of 5001 positions).
enumerated_statistics <- function(g, p, q) {
  n <- p + q
  k <- min(p, q)
  chosen <- utils::combn(n, k)
  block <- max(1, floor(2^22 / n))
  starts <- seq(1, ncol(chosen), by = block)
  unlist(lapply(starts, function(first) {
    columns <- first:min(first + block - 1, ncol(chosen))
    indicated_statistics(indicator_matrix(chosen[, columns, drop = FALSE], n), g, k, n - k)
  }))
}

# How many of the statistics `splits` are at least t. Statistics within the rounding of a sum of
# as many terms as there are gaps count as equal to t.
count_at_least <- function(t, splits, g) {
  tolerance <- t * max(length(g$gaps), 16) * .Machine$double.eps
  sum(splits >= t - tolerance)
}

exact_p_value <- function(t, g, p, q) {
  count_at_least(t, enumerated_statistics(g, p, q), g) / choose(p + q, p)
}

# Cumulative sums down each column of an integer matrix, by one pass over the whole matrix.
column_cumsums <- function(m) {
  rows <- nrow(m)
  sums <- matrix(cumsum(as.vector(m)), rows)
  if (ncol(m) > 1) sums[, -1] <- sums[, -1] - rep(sums[rows, -ncol(m)], each = rows)
  sums
}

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
