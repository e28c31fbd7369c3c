#' Sorvane: a two-sample test and the moments of its statistic
#'
#' Sorvane tests whether two samples come from the same distribution with the statistic
#' \deqn{T = \frac{pq}{p+q} \int (F_a(t) - F_b(t))^2 \, dt,}{T = pq/(p+q) * integral of (F_a(t) - F_b(t))^2 dt,}
#' where \eqn{F_a} and \eqn{F_b} are the empirical distribution functions of two samples
#' \eqn{a} and \eqn{b} of sizes \eqn{p} and \eqn{q}: [teststat_test()] gives the test,
#' [teststat_statistic()] the statistic and [teststat_null_moments()] its exact moments under the
#' null. The grid functions [teststat_expectation()], [teststat_variance()],
#' [teststat_moment3()] and [teststat_moments()] compute moments of \eqn{T} on a grid of the
#' user's: for samples of sizes `p` and `q` drawn from the distribution of a sample `x`, as
#' trapezoid sums over an evaluation grid `y`, defined below. The test does not use them, and
#' they are not its null moments: [teststat_null_moments()] computes those from the two samples,
#' without a grid, and the grid functions give the same numbers only on a grid that makes their
#' sums exact (see "What the moments are").
#'
#' @section What the moments are:
#' Let \eqn{H} be the distribution whose distribution function is the empirical distribution
#' function \eqn{F} of `x`, and let \eqn{a} and \eqn{b} be independent samples of sizes `p` and
#' `q` (the two sample sizes), each drawn i.i.d. from \eqn{H}. On a grid `y` on which the
#' trapezoid sums are exact integrals (below):
#' * [teststat_expectation()] is \eqn{E[T] = \int H(1 - H) \, dt}{E[T] = integral of H (1 - H) dt},
#'   free of `p` and `q`;
#' * [teststat_variance()] is \eqn{Var[T]}, the central second moment;
#' * [teststat_moment3()] is \eqn{E[T^3]}, the **raw** third moment. The central third moment is
#'   \eqn{\mu_3 = E[T^3] - 3 E[T] Var[T] - E[T]^3}{mu3 = E[T^3] - 3 E[T] Var[T] - E[T]^3} and
#'   the skewness \eqn{\mu_3 / Var[T]^{3/2}}{mu3 / Var[T]^(3/2)}.
#'
#' These are exact finite-sample moments, not limits. As \eqn{F} is a step function, the sums
#' are exact integrals when the grid starts just below `min(x)` and every plateau
#' \eqn{[z_k, z_{k+1})}{[z[k], z[k+1])} of \eqn{F} (the \eqn{z_k}{z[k]} being the distinct values
#' of `x`) is bounded by grid points at \eqn{z_k}{z[k]} and just below
#' \eqn{z_{k+1}}{z[k+1]}; the grid ends at `max(x)` by itself. The expectation and the variance
#' are then exact (up to the tiny steps left across the jumps); the third moment's outer level
#' integrates a quadratic on each plateau, so halving every step of such a grid and
#' extrapolating, \eqn{(4 M_{fine} - M)/3}{(4 M_fine - M) / 3}, makes it exact too. The variance
#' and the third moment never use the first step as an outer or middle step, which is why the
#' grid must start below `min(x)`. On a coarse grid such as `y = sort(x)` the three numbers are
#' trapezoid approximations and need not belong to one statistic. [teststat_null_moments()]
#' gives the exact moments for the pooled sample of two samples without a grid.
#'
#' @section The grid and the empirical distribution values:
#' The evaluation grid \eqn{g_0, \dots, g_m} is `y` in its given order (not sorted), followed by
#' the largest value of `x`: \eqn{m + 1} points and \eqn{m} steps \eqn{(g_l, g_{l+1})}, whose
#' widths \eqn{g_{l+1} - g_l} are negative where `y` descends. The trapezoids of such steps count
#' negatively: `teststat_expectation(1:3, c(3, 2, 1, 0))` is \eqn{-4/9}{-4/9}, where the
#' ascending `c(0, 1, 2, 3)` gives \eqn{4/9}{4/9}. Sort `y` for the moments of the definitions
#' above. At each grid point \eqn{t} the
#' empirical distribution value is \eqn{F(t) = \#\{i : x_i \le t\} / n}{F(t) = #{i : x_i <= t} / n}.
#'
#' @section The three moments:
#' Each moment is a trapezoid sum over the steps of the grid:
#' * the **expectation** sums \eqn{\frac12 (h(g_l) + h(g_{l+1}))(g_{l+1} - g_l)}{(h(g_l) + h(g_l+1)) (g_l+1 - g_l) / 2} over all
#'   \eqn{m} steps, with \eqn{h = F(1 - F)}: for an ascending `y` at or below `max(x)`, the
#'   trapezoid rule for \eqn{\int F(1 - F)}{integral of F (1 - F)} from \eqn{y_1} to \eqn{\max x}{max x};
#' * the **variance** is the two-level trapezoid sum, over \eqn{g_0 \le s \le t} with \eqn{t}
#'   from \eqn{g_1} to \eqn{g_m}, of the pair kernel
#'   \deqn{w \phi(u, v) = 4u^2(1-v)^2 + \frac{2}{\rho} u (1-v) \left((1-2v) - 2u(2-3v)\right)}{w phi(u, v) = 4 u^2 (1-v)^2 + (2 / rho) u (1-v) ((1-2v) - 2u(2-3v))}
#'   at \eqn{u = F(s)}, \eqn{v = F(t)}, with \eqn{\rho = pq(p+q)^2 / (p^3+q^3)};
#' * the **third moment** is the three-level trapezoid sum, over
#'   \eqn{g_0 \le u \le t \le s}, of \eqn{G \psi(F(u), F(t), F(s))}, a polynomial of degree
#'   two in each value whose eighteen coefficients are
#'   \eqn{\lambda (c_1 pq(p+q) + c_2 (p^2+q^2) + c_3 pq) + c_4} with
#'   \eqn{\lambda = pq(p+q)^2/(p^5+q^5)} and \eqn{G = 6(p^5+q^5)/((p+q)^3 (pq)^2)}.
#'
#' In the variance and the third moment the first step of the grid takes part only as an inner
#' step. The parameters `p` and `q` enter only through these coefficients, so exchanging them
#' leaves the moments unchanged.
#'
#' @section Precision:
#' With `method = "reference"` (the default) each moment is computed by its nested sums in a
#' fixed order of operations, immune to compiler flags:
#' * the expectation mixes precisions by definition: the weight \eqn{1/n}, the value of \eqn{F}
#'   at the left end of each step and the running sum are single precision, the rest double.
#'   The result is a single-precision number, reproducible to the last bit. Because \eqn{1/n} is
#'   held in single precision, \eqn{F(\max x) = n \cdot (1/n)}{F(max x) = n * (1/n)} need not be exactly 1;
#' * the variance is computed in double precision, reproducible to the last bit; its
#'   parameters are integers;
#' * the third moment is computed in double precision, within rounding of the exact value;
#'   the arrangement of its kernel is tuned for speed, so only its value, not its last bit, is
#'   fixed.
#'
#' The reference methods take time \eqn{O(m)}, \eqn{O(m^2)} and \eqn{O(m^3)} after the counts
#' (\eqn{O((n + m) \log n)}{O((n + m) log n)}). `method = "fast"` collapses the nested sums into prefix sums and
#' computes all three in \eqn{O((n + m) \log n)}{O((n + m) log n)}, in double precision throughout: its
#' expectation is not rounded to single precision (on large samples the reference expectation's
#' single-precision sum differs from it by a relative 1e-4 at \eqn{n = m = 10^6}{n = m = 10^6}
#' and 1e-2 at \eqn{10^7}{10^7}; see [teststat_expectation()]), and its variance and third
#' moment agree with the reference within rounding. A reference computation estimated to take
#' more than 10 seconds first says so in a message of class `"sorvane_message_long_call"`
#' (muffle it with [suppressMessages()]); the option `Sorvane.long_call_seconds` sets that limit. Use the reference where results must be reproducible to the
#' bit or match published values, and the fast method for large samples (beyond a few thousand
#' points for the third moment).
#'
#' @section Missing values:
#' One rule for the tests: [teststat_test()] (two samples, k samples and the formula method),
#' [teststat_test_rows()], [teststat_statistic()] and [teststat_null_moments()] stop with an
#' error of class `"sorvane_error_argument"` on a missing value (`NA` or `NaN`) unless
#' `na.rm = TRUE`, which drops them: from each sample, or in each row of
#' [teststat_test_rows()], whose columns `obs.x` and `obs.y` count the values left. The formula
#' method applies `na.action` first (by default it drops the observations with a missing value
#' or group); an explicit `NA` level of the group ([addNA()]) is a group like any other. An
#' infinite value is an error too, and so is a sample left empty (a row of
#' [teststat_test_rows()] left empty gets `NA` results instead).
#'
#' The grid functions [teststat_expectation()], [teststat_variance()], [teststat_moment3()] and
#' [teststat_moments()] instead carry a missing value into their result, as base R's arithmetic
#' does (`1 + NA` is `NA`): with `na.rm = FALSE`, a missing value in `x` or `y` makes every
#' moment `NaN` (when the grid has at least one step, or two for the variance and the third
#' moment), and `na.rm = TRUE` drops them first. They reject no value of `x` and `y`, and
#' neither do the compiled routines: an empty `x` makes the moments `NaN` as well; an empty `y`
#' gives 0 for all three, as does a `y` of one point for the variance and the third moment. An
#' infinite point of `y`, or an infinite maximum of `x`, makes the moments infinite or `NaN`,
#' the same with both methods: the fast method then sums as the reference does, in the
#' reference's time.
#'
#' @section Durations, dates and times:
#' The tests compare samples of one kind only: a `Date` with a `Date`, as their numbers of days;
#' a date-time (`POSIXct`, or `POSIXlt`, taken as its `POSIXct`) with a date-time, as their
#' seconds since 1970; a `difftime` with a `difftime`, both in seconds whatever their units
#' (`as.double(x, units = "secs")`), so that 1 minute equals 60 seconds. Any other pairing (a
#' `Date` with a `POSIXct`, whose days and seconds would be compared as numbers, or a date,
#' date-time or duration with plain numbers) is an error of class `"sorvane_error_argument"`
#' that says how to convert one of the samples; so are mixed kinds among k samples. Other
#' attributes are dropped. The grid functions take every sample as the numbers it holds.
#'
#' @section Sizes:
#' Counts are 32-bit integers, so each sample may hold up to \eqn{2^{31} - 1} values. Longer
#' vectors (R's long vectors) are refused with an error before their data are read, both by the
#' R functions and by the compiled routines, rather than counted wrongly. The samples of one
#' test, which its passes pool, may hold up to \eqn{2^{31} - 1} values together; more are refused
#' in the same way, from their lengths, before any work. Every `y` within that limit is used
#' whole: the expectation makes exactly one step per point of `y`, also beyond
#' \eqn{2^{24}} points, where a step count held in single precision would no longer be exact.
#'
#' @section Interrupts and time limits:
#' The reference computations look at R's interrupt flag and time limits every few
#' milliseconds of work, in their counting passes as in their sums, so a user interrupt or a
#' limit set with [setTimeLimit()] stops them within a fraction of a second at any size (R's
#' interrupt, or R's time-limit error, as around R code). The fast method is R code around
#' base R's sorting: R stops it only between those calls, and at \eqn{n = m = 5 \cdot 10^7}{n =
#' m = 5e7} a time limit of half a second took effect after about 15 seconds here (the radix
#' sorts of the samples, which R does not interrupt).
#'
#' The tests' compiled passes do the same, also within one split, one assignment and one merge
#' of a large pooled sample: a user interrupt stopped each of them within 0.2 seconds here, and
#' `setTimeLimit(elapsed = 1)` within 0.2 seconds of the limit (measured by
#' `tools/interrupt-latency.R` in the package's sources), and so did [teststat_test_rows()],
#' whose rows run in one compiled pass (20000 rows of 200 + 200 values, or one row of
#' 2e7 + 2e7: within 0.25 seconds of an interrupt and 0.15 seconds of the limit).
#'
#' @section Threads:
#' The tests' passes that scale run on several threads: random splits and random assignments (a
#' given `B` and the sequential draws of `method = "auto"`), the exact enumeration of splits and
#' assignments, and the passes of [teststat_test_rows()]. `options(sorvane.threads = n)` sets
#' how many threads they may use: a whole number of at least 1, used up to the number of cores
#' the process may run on (its CPU affinity); anything else is an error of every function that
#' may run a pass, whether or not this call would. Unset (`NULL`), the count is
#' `OMP_NUM_THREADS` where that holds a whole number of at least 1 (any other value counts as
#' unset), else half the cores (as in \pkg{data.table}); at most 2 while `R CMD check` limits
#' cores (`_R_CHECK_LIMIT_CORES_`, as CRAN's checks do); and never beyond `OMP_THREAD_LIMIT`. A
#' small call uses fewer threads than that, as starting one costs more than its share of the
#' work.
#'
#' Results do not depend on the number of threads: every count and p-value is the same to the
#' bit on any number of them, and `set.seed()` fixes the random ones. The work falls into blocks
#' that the data and the arguments alone determine (blocks of random draws, each drawing from
#' its own stream of the generator, jumped \eqn{2^{128}}{2^128} draws from the last; ranges of
#' the enumeration's order), and the blocks' results are merged in their order: the sequential
#' draws stop where one walk over the blocks in order stops. R is never called from a thread:
#' the main thread looks at R's interrupt flag and time limits between rounds of a few
#' milliseconds of work, so interrupts and [setTimeLimit()] stop the threaded passes as they
#' stop the others: on three threads here a user interrupt stopped 1000 random splits of
#' 5e6 + 5e6 within 0.04 seconds, 100 random assignments of 3 x 1e7 values within 0.17 seconds
#' and the enumerations within 0.02 seconds, and `setTimeLimit(elapsed = 1)` took effect within
#' 0.09 seconds of the limit (`tools/interrupt-latency.R`).
#'
#' The threads are the package's own, started for a pass and ended with it, so forking is safe
#' at any time between calls, whatever another package's OpenMP left behind (the workers of
#' [parallel::mclapply()] after \pkg{data.table}, say); a process forked after the package was
#' loaded runs its passes on one thread, as its siblings take the other cores. Where the system
#' cannot start a thread (a limit on processes or memory), the pass runs on those it has, on
#' the calling thread alone at least, with the same results.
#'
#' @examples
#' # a two-sample test
#' set.seed(1)
#' a <- rnorm(50)
#' b <- rnorm(40, mean = 0.5)
#' teststat_test(a, b)
#'
#' # the moments of T for samples of sizes 4 and 4 drawn from the distribution of x, on a grid
#' # that makes them exact integrals
#' x <- c(0, 1, 1, 3)
#' z <- sort(unique(x))
#' inside <- 1e-9
#' y <- c(z[1] - inside, rbind(z[-length(z)], z[-1] - inside))
#' teststat_expectation(x, y, method = "fast") # integral of H (1 - H): 1 * 3/16 + 2 * 3/16
#' teststat_variance(x, y, 4, 4, method = "fast")
#' # the same moments without a grid: the pooled sample c(x, x) has the distribution of x
#' teststat_null_moments(x, x)
#'
#' # random splits on two threads give what they give on one
#' old <- options(sorvane.threads = 2)
#' set.seed(2)
#' two <- teststat_test(a, b, method = "permutation", B = 9999)$p.value
#' options(sorvane.threads = 1)
#' set.seed(2)
#' stopifnot(identical(teststat_test(a, b, method = "permutation", B = 9999)$p.value, two))
#' options(old)
#' @useDynLib Sorvane, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
