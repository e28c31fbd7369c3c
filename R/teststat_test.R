#' Two-sample test of equal distributions
#'
#' Tests whether `x` and `y` come from the same distribution with the statistic
#' \eqn{T = \frac{pq}{p+q} \int (F_x - F_y)^2 \, dt}{T = pq/(p+q) * integral of (F_x - F_y)^2 dt}
#' of [teststat_statistic()]; large values speak against the null.
#'
#' @inheritParams teststat_statistic
#' @param method How the null distribution of \eqn{T} is obtained:
#'   * `"gamma"`: a shifted gamma (Pearson type III) distribution with the exact moments of
#'     \eqn{T} over all splits of the pooled sample ([teststat_null_moments()]): fast at any
#'     size;
#'   * `"exact"`: the distribution over every split of the pooled sample into samples of sizes
#'     \eqn{p} and \eqn{q}, when the splits times the pooled size are at most
#'     \eqn{2^{26}}{2^26} (about 67 million cells: a pooled sample of up to 24 values when the
#'     samples are balanced, about 20 ms) or there are at most 9999 splits (one value against
#'     up to 9998);
#'   * `"permutation"`: `B` random splits;
#'   * `"auto"` (the default): `"exact"` within those limits; else the gamma approximation
#'     refined by the fourth moment over splits, where moments describe the distribution of
#'     \eqn{T} over splits and a chi-squared term fits it (see Details); else the exact tail
#'     count (below) where it finishes within its budget; else `"permutation"` or `"gamma"`
#'     as Details say. The `method` string of the result says which was taken ("exact tail
#'     count" for the count).
#'
#'   The name must be given in full.
#' @param B The number of random splits (random assignments, for k samples): a positive whole
#'   number of at most \eqn{2^{31} - 1}{2^31 - 1}. Given while `method` is `"auto"` (by
#'   default or by name), it selects random splits; given with `"gamma"` or `"exact"`, which
#'   draw none, it is an error. Left out, `"permutation"` and `"auto"`, where it draws random
#'   splits, take 9999.
#' @return An object of class `"htest"` with
#'   \item{statistic}{\eqn{T}, named `"T"`.}
#'   \item{p.value}{the p-value; never below the smallest positive normal double
#'     (`.Machine$double.xmin`, about 2.2e-308), where `log.p.value` carries it.}
#'   \item{log.p.value}{the natural log of the p-value, also where the p-value is below the
#'     smallest double (useful for plots of \eqn{-\log_{10} p}{-log10 p}).}
#'   \item{method}{a description of the test and of the null distribution used.}
#'   \item{alternative}{`"two-sided"`.}
#'   \item{data.name}{the names of the samples.}
#'   \item{moments}{the exact moments over all splits of [teststat_null_moments()].}
#' @details
#' **The exact tail count.** \eqn{T} is a sum over the gaps between blocks of tied pooled
#' values of non-negative terms that depend only on how many values of `x` lie below each gap,
#' so the splits are paths through a lattice of (block, count) states. `"auto"` counts the
#' splits with a statistic at least \eqn{T} by branch and bound over these paths: the smallest
#' and the largest sums that the rest of a path can add are known for every state, so a
#' partial path whose sum plus the smallest rest reaches \eqn{T} counts all its completions at
#' once (a binomial coefficient), and one whose sum plus the largest rest stays below is
#' dropped. It gives the enumeration's count on every design (tested on thousands of small
#' ones, ties included). Far tails and few distinct values finish fastest: separated samples of
#' 30 + 30 values in 178 nodes (the exact \eqn{2 / \binom{60}{30} = 1.7 \times 10^{-17}}{2 /
#' choose(60, 30) = 1.7e-17}), two binary samples of \eqn{10^5}{1e5} values in 60,000 nodes
#' (15 ms). The count stops after \eqn{2^{19}}{2^19} nodes (about 7 ms), and `"auto"` then
#' goes on as before. `"auto"` tries it where no chi-squared term fits, where one gap dominates,
#' and where the refined law's p-value is below \eqn{10^{-4}}{1e-4}: the refined law falls
#' at the rate of its chi-squared term while \eqn{T} over splits is bounded, so deep in the tail
#' it is too large (on 216 seeded shifted data sets of 12 + 16 to 30 + 30 values against exact
#' p-values, a median 64 % too large in \eqn{[10^{-8}, 10^{-4})}{[1e-8, 1e-4)} and by a median
#' factor of 210 below \eqn{10^{-8}}{1e-8}; `tools/tail-accuracy.R`).
#'
#' **P-values in the far tail.** Every p-value is at least the observed split's share,
#' \eqn{1 / \binom{N}{p}}{1 / choose(N, p)} (for \eqn{k} samples \eqn{\prod n_i! / N!}{prod
#' n_i! / N!}), formed in logs so that it does not vanish where the count of splits is beyond
#' the doubles. The gamma laws' tails are formed in logs where they underflow, and
#' `log.p.value` carries them. A \eqn{T} at its smallest over splits (\eqn{T = 0} in
#' particular) gets p-value 1 by every method: the smallest \eqn{T} over splits is that of a
#' path next to the diagonal (at most two states per block), found exactly.
#'
#' **The null.** Under the null hypothesis both samples are independent and identically
#' distributed, so given the pooled values every split into samples of sizes \eqn{p} and
#' \eqn{q} is equally likely. The exact p-value is the share of splits whose statistic is at
#' least \eqn{T}, and the permutation p-value is
#' \eqn{(1 + \#\{T^* \ge T\}) / (B + 1)}{(1 + #(T* >= T)) / (B + 1)} over `B` random splits
#' drawn with R's random number generator (so `set.seed()` makes it reproducible). Statistics
#' that equal \eqn{T} up to the rounding of the sum that forms them count as at least as large.
#'
#' **The approximation.** `"gamma"` matches a Pearson type III distribution to the exact mean
#' \eqn{\mu}, variance \eqn{\sigma^2} and skewness \eqn{\gamma} of \eqn{T} over all splits:
#' with \eqn{\gamma > 0}{gamma > 0}, \eqn{T \approx \xi + G}{T ~ xi + G}, \eqn{G} gamma with
#' shape \eqn{4/\gamma^2} and scale \eqn{\sigma\gamma/2}{sigma gamma / 2}, and shift
#' \eqn{\xi = \mu - 2\sigma/\gamma}{xi = mu - 2 sigma / gamma}; a \eqn{T} below the shift gets
#' p-value 1. A negative skewness uses the mirrored distribution (bounded above by \eqn{\xi}),
#' and a skewness of 0 the normal distribution. The p-value is never below
#' \eqn{1 / \binom{N}{p}}{1 / choose(N, p)}, the share of the observed split itself. When the
#' variance over splits is at most 64 machine epsilons times \eqn{\mu^2} (it is then 0 up to
#' rounding), every split has the same \eqn{T} and the p-value is 1; so it is when all pooled
#' values are equal.
#'
#' **The refinement of "auto".** Over splits, \eqn{T} is close to a weighted sum of independent
#' \eqn{\chi^2_1}{chi^2_1} terms (it is a quadratic form in the split), and the largest weight
#' carries most of the variance: about 92 % in the Cramer-von Mises limit of \eqn{T} on the
#' scale of a continuous distribution function, 80 to 89 % on normal samples of 30 to 1000
#' values. A gamma matched to three moments spreads that one term's shape over the whole sum
#' and puts too much mass near the 10 % point: for the Cramer-von Mises limit it gives 10.30,
#' 5.16 and 1.00 % at the limit's 10, 5 and 1 % points, so the gamma method is slightly
#' conservative at 5 and 10 %. Where it would take the gamma method, `"auto"` therefore also
#' computes the exact fourth central moment of \eqn{T} over all splits (one more pass over the
#' sorted pooled sample) and matches the law
#' \eqn{a\chi^2_1 + S + G}{a chi^2_1 + S + G} (a weight \eqn{a}, a shift \eqn{S} and an
#' independent gamma \eqn{G}) to the four moments: \eqn{a} is the largest root of
#' \eqn{3 r_3^2 = 2 r_2 r_4}{3 r3^2 = 2 r2 r4}, \eqn{r_j}{r_j} the cumulants of \eqn{T}
#' less those of \eqn{a\chi^2_1}{a chi^2_1}, and the gamma takes \eqn{r_2} and \eqn{r_3}. For
#' the Cramer-von Mises limit this law gives 9.993, 4.997 and 1.000 % at the three points.
#' No such law fits where the fourth cumulant is at or below the gamma's (as in many small
#' pooled samples) or where \eqn{T} over splits is more skewed than a chi-squared term and a
#' gamma allow (a gamma scale above \eqn{2a}, or no root), as with a small sample beside a large
#' one on skewed data. There the three-moment gamma can be conservative: in the last three rows
#' of the table below it rejects 0.33 to 0.63 points too few at 5 %. So where no chi-squared
#' term fits, `"auto"` counts the tail exactly where the count finishes within its budget;
#' else it draws `B` random splits, unless they would cost much (more than
#' \eqn{2^{24}}{2^24} splits times pooled values: 1677 values at the default `B = 9999`, about
#' 30 ms) or the gamma p-value is below \eqn{10^{-3}}{1e-3}, which 9999 random splits resolve
#' poorly and where a strong effect keeps its small p-value; then it keeps the three-moment
#' gamma. The `method` string says which was taken; `method = "gamma"` always gives the
#' three-moment approximation.
#'
#' Deep in the tail the refined p-value is larger than the three-moment gamma's
#' (`set.seed(1); teststat_test(rnorm(1000, 1), rnorm(1000))` gives 1.2e-85 against 2.7e-93):
#' the refined law falls at the rate of its chi-squared term,
#' \eqn{\exp(-t / 2a)}{exp(-t / 2a)}, the gamma faster; so far out only the order of magnitude
#' of either means anything. The refinement costs about 20 microseconds in a test of 30 + 30
#' values (0.83x against 0.75x the time of `ks.test()` in `bench/results.md`) and doubles the
#' time for 10^6 + 10^6 values (0.73x against 0.35x).
#'
#' Against 4999 random splits (random assignments, for k samples) on the same null data (6000
#' data sets per row; standard errors of the differences at most 0.06, 0.10 and 0.12 percentage
#' points; `tools/refinement-accuracy.R` reproduces it), the rejection rates at 1 / 5 / 10 %
#' differ by, in percentage points (the third column says how often `"auto"` fitted the
#' four-moment law and how often it drew 9999 random splits, the rest taking the three-moment
#' gamma; the last gives the mean absolute error of the p-value where the random-split one is
#' below 0.2, which where `"auto"` draws random splits is the Monte Carlo error of the two
#' draws):
#'
#' | sizes | data | four-moment law fitted; random splits | gamma - random splits | auto - random splits | mean absolute error, gamma / auto |
#' |---|---|---:|---|---|---|
#' | 30 + 30 | normal | 100 %; 0 % | -0.02 / -0.12 / -0.43 | -0.02 / -0.05 / -0.28 | 0.0038 / 0.0036 |
#' | 100 + 100 | normal | 100 %; 0 % | -0.05 / -0.15 / -0.30 | -0.05 / +0.00 / -0.12 | 0.0040 / 0.0035 |
#' | 15 + 60 | normal | 100 %; 0 % | +0.02 / -0.02 / -0.40 | +0.02 / +0.05 / -0.22 | 0.0039 / 0.0036 |
#' | 1000 + 1000 | normal | 100 %; 0 % | +0.05 / -0.20 / -0.42 | +0.05 / +0.02 / -0.13 | 0.0038 / 0.0031 |
#' | 30 + 30 | exponential | 92 %; 8 % | +0.00 / -0.12 / -0.12 | +0.02 / -0.10 / -0.08 | 0.0039 / 0.0039 |
#' | 100 + 100 | exponential | 100 %; 0 % | +0.03 / -0.15 / -0.33 | +0.03 / -0.05 / -0.07 | 0.0038 / 0.0034 |
#' | 15 + 60 | exponential | 48 %; 52 % | -0.02 / -0.15 / -0.20 | +0.00 / +0.03 / -0.02 | 0.0037 / 0.0037 |
#' | 30 + 30 | lognormal | 64 %; 36 % | +0.03 / -0.22 / -0.23 | +0.05 / -0.20 / -0.13 | 0.0041 / 0.0038 |
#' | 100 + 100 | lognormal | 100 %; 0 % | +0.00 / -0.07 / -0.32 | +0.00 / +0.02 / -0.07 | 0.0040 / 0.0036 |
#' | 20 + 20 + 20 | normal | 100 %; 0 % | +0.08 / +0.07 / -0.12 | +0.08 / +0.12 / -0.10 | 0.0035 / 0.0034 |
#' | 50 + 50 + 50 | normal | 100 %; 0 % | +0.05 / -0.17 / -0.20 | +0.03 / +0.05 / +0.08 | 0.0033 / 0.0031 |
#' | 5 + 10 + 30 | exponential | 39 %; 61 % | +0.05 / -0.12 / -0.30 | +0.07 / +0.03 / -0.03 | 0.0039 / 0.0036 |
#' | 30 + 30 + 30 | exponential | 100 %; 0 % | +0.05 / -0.05 / -0.03 | +0.05 / +0.03 / +0.02 | 0.0034 / 0.0033 |
#' | 8 + 10 + 12 + 15 | normal | 21 %; 79 % | +0.03 / +0.00 / +0.10 | +0.02 / -0.02 / +0.15 | 0.0032 / 0.0038 |
#' | 3 + 200 | exponential | 0 %; 100 % | +0.03 / -0.58 / -0.77 | +0.03 / +0.10 / -0.12 | 0.0067 / 0.0037 |
#' | 10 + 1000 | exponential | 0 %; 100 % | -0.15 / -0.63 / -0.38 | +0.03 / -0.02 / -0.08 | 0.0045 / 0.0038 |
#' | 40 + 400 | lognormal | 0 %; 100 % | -0.08 / -0.33 / -0.52 | -0.10 / +0.08 / +0.00 | 0.0040 / 0.0038 |
#'
#' Averaged over the 17 rows, the three-moment gamma rejects 0.18 and 0.29 points less than
#' random splits at 5 and 10 %, `"auto"` 0.00 and 0.07 (before it drew random splits where no
#' chi-squared term fits: 0.01 and 0.09 over the first 14 rows; the last three, a small sample
#' beside a large one on skewed data, lost 0.33 to 0.63 points at 5 % with the three-moment
#' gamma). What remains is largest for
#' normal samples of 30 to 75 values; it may come from the shape of the dominant term itself in
#' small samples (bounded, lighter-tailed than a \eqn{\chi^2_1}{chi^2_1}), which four moments
#' cannot capture.
#'
#' **What "auto" does, and why.** Three moments describe the distribution of \eqn{T} over
#' splits well when many gaps between the sorted pooled values contribute to it. \eqn{T} is a
#' sum over these gaps, each weighted by its width on the data scale; when the term of one gap
#' carries more than a tenth of the variance over splits on its own (an outlier, the tail of
#' a heavy-tailed sample, data with few distinct values), the distribution is lumpy and a
#' smooth approximation can miss its discreteness or its tail. There `"auto"` counts the tail
#' exactly where it can, else draws `B` random splits. The threshold of a tenth was chosen from a seeded simulation of the designs of the
#' table below (2000 data sets per cell, thresholds 0.05, 0.1, 0.15 and 0.2): up to 0.15 no
#' cell exceeded its level, or fell short of it, by more than two standard errors, at 0.2 the
#' lognormal 3 + 200 fell short; a tenth leaves a margin. On
#' well-behaved continuous data in samples of similar sizes (normal, exponential, rounded to
#' 0.1, \eqn{N \ge 60}) it takes a gamma method almost always; on Poisson and binary data it
#' draws random splits, and also, as said above, where no chi-squared term fits the four
#' moments (most small samples beside large ones on skewed data).
#'
#' **T weighs differences by distance.** Each gap enters \eqn{T} with its width, so \eqn{T} is
#' not rank-invariant: a monotone transformation of the data changes it, and one far outlier
#' can make the largest part of it. The p-values stay calibrated all the same (the moments are
#' those over splits of these very values, and "auto" draws random splits where one gap
#' dominates), but the power lies in differences on the data scale; for a rank-based test use
#' [stats::wilcox.test()] or [stats::ks.test()].
#'
#' **Units.** \eqn{T} scales with the data and its moments with their powers. The pooled values
#' are divided by a power of two first, so the p-value is the same at every scale (tested from
#' \eqn{10^{-300}}{1e-300} to \eqn{10^{300}}{1e300}) and gaps beyond the largest double
#' (between \eqn{-10^{308}}{-1e308} and \eqn{10^{308}}{1e308}) cause no overflow. A \eqn{T}
#' beyond the range of doubles is an error; moments beyond it are `Inf` or 0 in `$moments`,
#' while the p-value is computed from the rescaled ones.
#'
#' **Accuracy.** The size of the default test (`"auto"`) in percent: the share of
#' p-values at or below 1, 5 and 10 % under the null, from seeded simulations of pairs of
#' samples from one distribution (20000 pairs per cell; standard errors 0.07, 0.15 and 0.21
#' percentage points). The column "exact test on the same data" gives the size of the exact
#' test on the same data sets (its p-value where "auto" took it or drew random splits, else
#' 4999 random splits): for discrete data the attainable size, below the nominal level where
#' ties make \eqn{T} over splits lumpy; for continuous data what the approximation aims at,
#' free of the chance of the simulated data sets. The last column says how often "auto" took
#' each method: the gamma approximation refined by the fourth moment or with three moments, the
#' exact distribution (the 5 + 40 designs are enumerated, with 1,221,759 splits), or random
#' splits.
#'
#' | p + q | data | replicates | 1 % | 5 % | 10 % | exact test on the same data | gamma, 4 / 3 moments; exact; random splits |
#' |---|---|---:|---:|---:|---:|---|---|
#' | 10 + 10 | normal | 20000 | 1.08 | 4.86 | 9.98 | 1.08 / 4.86 / 9.98 | 0 / 0; 100; 0 % |
#' | 10 + 10 | exponential | 20000 | 0.97 | 4.93 | 10.09 | 0.97 / 4.93 / 10.09 | 0 / 0; 100; 0 % |
#' | 10 + 10 | lognormal | 20000 | 1.01 | 4.96 | 9.88 | 1.01 / 4.96 / 9.88 | 0 / 0; 100; 0 % |
#' | 10 + 10 | Cauchy | 20000 | 1.05 | 4.96 | 9.99 | 1.05 / 4.96 / 9.99 | 0 / 0; 100; 0 % |
#' | 10 + 10 | Poisson(2) | 20000 | 0.74 | 4.22 | 8.41 | 0.74 / 4.22 / 8.41 | 0 / 0; 100; 0 % |
#' | 10 + 10 | binary(0.3) | 20000 | 0.11 | 1.23 | 3.90 | 0.11 / 1.23 / 3.90 | 0 / 0; 100; 0 % |
#' | 10 + 10 | normal rounded to 0.1 | 20000 | 0.94 | 4.82 | 9.64 | 0.94 / 4.82 / 9.64 | 0 / 0; 100; 0 % |
#' | 30 + 30 | normal | 20000 | 1.12 | 4.75 | 9.69 | 1.07 / 4.79 / 9.91 | 100 / 0; 0; 0 % |
#' | 30 + 30 | exponential | 20000 | 1.16 | 5.17 | 9.90 | 1.12 / 5.19 / 10.10 | 91 / 0; 0; 8 % |
#' | 30 + 30 | lognormal | 20000 | 1.07 | 4.85 | 9.67 | 1.05 / 4.87 / 9.80 | 64 / 0; 0; 36 % |
#' | 30 + 30 | Cauchy | 20000 | 0.94 | 4.96 | 10.15 | 0.92 / 4.98 / 10.24 | 39 / 0; 0; 61 % |
#' | 30 + 30 | Poisson(2) | 20000 | 1.09 | 4.89 | 9.62 | 1.09 / 4.89 / 9.62 | 0 / 0; 0; 100 % |
#' | 30 + 30 | binary(0.3) | 20000 | 0.52 | 2.63 | 5.88 | 0.52 / 2.63 / 5.88 | 0 / 0; 0; 100 % |
#' | 30 + 30 | normal rounded to 0.1 | 20000 | 1.01 | 5.16 | 9.97 | 1.00 / 5.12 / 10.04 | 100 / 0; 0; 0 % |
#' | 100 + 100 | normal | 20000 | 0.99 | 4.83 | 9.59 | 0.98 / 4.79 / 9.68 | 100 / 0; 0; 0 % |
#' | 100 + 100 | exponential | 20000 | 1.03 | 4.79 | 9.74 | 1.02 / 4.82 / 9.86 | 100 / 0; 0; 0 % |
#' | 100 + 100 | lognormal | 20000 | 0.99 | 5.17 | 9.99 | 0.97 / 5.17 / 10.09 | 100 / 0; 0; 0 % |
#' | 100 + 100 | Cauchy | 20000 | 1.08 | 4.84 | 9.90 | 1.08 / 4.86 / 9.94 | 56 / 0; 0; 44 % |
#' | 100 + 100 | Poisson(2) | 20000 | 1.00 | 4.84 | 9.87 | 1.00 / 4.84 / 9.87 | 0 / 0; 0; 100 % |
#' | 100 + 100 | binary(0.3) | 20000 | 0.60 | 3.63 | 7.45 | 0.60 / 3.63 / 7.45 | 0 / 0; 0; 100 % |
#' | 100 + 100 | normal rounded to 0.1 | 20000 | 1.04 | 4.92 | 9.93 | 1.02 / 4.93 / 9.97 | 100 / 0; 0; 0 % |
#' | 2 + 9 | normal | 20000 | 0.00 | 3.71 | 9.32 | 0.00 / 3.71 / 9.32 | 0 / 0; 100; 0 % |
#' | 2 + 9 | exponential | 20000 | 0.00 | 3.84 | 9.11 | 0.00 / 3.84 / 9.11 | 0 / 0; 100; 0 % |
#' | 2 + 9 | lognormal | 20000 | 0.00 | 3.62 | 9.11 | 0.00 / 3.62 / 9.11 | 0 / 0; 100; 0 % |
#' | 2 + 9 | Cauchy | 20000 | 0.00 | 3.74 | 9.20 | 0.00 / 3.74 / 9.20 | 0 / 0; 100; 0 % |
#' | 2 + 9 | Poisson(2) | 20000 | 0.00 | 2.00 | 6.29 | 0.00 / 2.00 / 6.29 | 0 / 0; 100; 0 % |
#' | 2 + 9 | binary(0.3) | 20000 | 0.00 | 0.36 | 1.78 | 0.00 / 0.36 / 1.78 | 0 / 0; 100; 0 % |
#' | 2 + 9 | normal rounded to 0.1 | 20000 | 0.00 | 3.48 | 8.88 | 0.00 / 3.48 / 8.88 | 0 / 0; 100; 0 % |
#' | 5 + 40 | normal | 20000 | 0.98 | 5.34 | 10.17 | 0.98 / 5.34 / 10.17 | 0 / 0; 100; 0 % |
#' | 5 + 40 | exponential | 20000 | 1.09 | 5.04 | 10.42 | 1.09 / 5.04 / 10.42 | 0 / 0; 100; 0 % |
#' | 5 + 40 | lognormal | 20000 | 0.93 | 4.98 | 10.06 | 0.93 / 4.98 / 10.06 | 0 / 0; 100; 0 % |
#' | 5 + 40 | Cauchy | 20000 | 1.04 | 4.96 | 10.14 | 1.04 / 4.96 / 10.14 | 0 / 0; 100; 0 % |
#' | 5 + 40 | Poisson(2) | 20000 | 0.98 | 4.84 | 9.68 | 0.98 / 4.84 / 9.68 | 0 / 0; 100; 0 % |
#' | 5 + 40 | binary(0.3) | 20000 | 0.34 | 2.21 | 3.96 | 0.34 / 2.21 / 3.96 | 0 / 0; 100; 0 % |
#' | 5 + 40 | normal rounded to 0.1 | 20000 | 1.04 | 5.05 | 10.03 | 1.04 / 5.05 / 10.03 | 0 / 0; 100; 0 % |
#' | 3 + 200 | normal | 20000 | 0.97 | 5.05 | 10.00 | 0.96 / 5.04 / 10.03 | 32 / 0; 0; 68 % |
#' | 3 + 200 | exponential | 20000 | 0.92 | 5.12 | 9.87 | 0.92 / 5.12 / 9.87 | 0 / 0; 0; 100 % |
#' | 3 + 200 | lognormal | 20000 | 0.90 | 4.79 | 10.12 | 0.90 / 4.79 / 10.12 | 0 / 0; 0; 100 % |
#' | 3 + 200 | Cauchy | 20000 | 0.98 | 5.08 | 10.08 | 0.98 / 5.08 / 10.08 | 0 / 0; 0; 100 % |
#' | 3 + 200 | Poisson(2) | 20000 | 0.88 | 4.61 | 8.99 | 0.88 / 4.61 / 8.99 | 0 / 0; 0; 100 % |
#' | 3 + 200 | binary(0.3) | 20000 | 0.00 | 2.55 | 2.63 | 0.00 / 2.55 / 2.63 | 0 / 0; 0; 100 % |
#' | 3 + 200 | normal rounded to 0.1 | 20000 | 1.16 | 5.29 | 10.15 | 1.18 / 5.29 / 10.21 | 32 / 0; 0; 68 % |
#' | 15 + 60 | normal | 20000 | 1.01 | 4.96 | 9.52 | 1.01 / 4.95 / 9.73 | 100 / 0; 0; 0 % |
#' | 15 + 60 | exponential | 20000 | 0.99 | 5.12 | 9.99 | 1.00 / 5.15 / 9.96 | 48 / 0; 0; 52 % |
#' | 15 + 60 | lognormal | 20000 | 1.01 | 4.95 | 9.88 | 1.00 / 4.95 / 9.89 | 10 / 0; 0; 90 % |
#' | 15 + 60 | Cauchy | 20000 | 1.03 | 4.83 | 9.84 | 1.03 / 4.83 / 9.84 | 15 / 0; 0; 85 % |
#' | 15 + 60 | Poisson(2) | 20000 | 0.92 | 4.78 | 9.60 | 0.92 / 4.78 / 9.60 | 0 / 0; 0; 100 % |
#' | 15 + 60 | binary(0.3) | 20000 | 0.58 | 3.19 | 6.42 | 0.58 / 3.19 / 6.42 | 0 / 0; 0; 100 % |
#' | 15 + 60 | normal rounded to 0.1 | 20000 | 1.09 | 4.99 | 9.73 | 1.07 / 5.01 / 9.91 | 100 / 0; 0; 0 % |
#'
#' On discrete data, and where the exact test is taken, the size is that of the exact test or
#' within two standard errors of it; with few splits (2 + 9: 55 of them) that is well below the
#' level, as it must be. On continuous data three of the 48 comparisons exceed the level by
#' more than two standard errors, all by chance of the data sets (the exact test on the same
#' data exceeds it as much): exponential 30 + 30 at 1 % (1.16 %, the exact test 1.12 %), normal
#' rounded to 0.1, 3 + 200, at 1 % (1.16 %; 1.18 %) and normal 5 + 40 at 5 % (5.34 %, by the
#' exact test itself). Over the 16 continuous cells where "auto" does not enumerate, the sizes
#' average 1.01, 4.95 and 9.87 %, against 1.00, 4.96 and 9.95 % for the exact test on the same
#' data; no cell is more than 0.05 points from the exact test at 1 and 5 %. At 10 % the
#' refined law keeps a slight conservativeness on normal data: 0.1 to 0.2 points below the
#' exact test (30 + 30: 9.69 against 9.91 %; 15 + 60: 9.52 against 9.73 %, the one cell more
#' than two standard errors below the level). On the first 10000 data sets of each cell, the
#' three-moment gamma alone (Sorvane 0.4.0) gave averages of 1.02, 4.79 and 9.63 %, and the
#' four-moment refinement without random splits where it does not fit 1.03, 4.85 and 9.74 %
#' (this version: 1.03, 4.92 and 9.84 %): in the unbalanced designs on skewed data, where no
#' chi-squared term fits, the three-moment gamma was conservative (exponential 3 + 200: 4.30 %
#' at 5 %, where the exact test gives 5.07 %, which `"auto"` now gives as well).
#' With 5 + 5 values the exact p-values are multiples of 2 / 252 (a split and its mirror
#' image give the same \eqn{T}), so at 1 % the exact test rejects 2 / 252 = 0.79 % of the time.
#' `tools/size-table.R` in the package's source repository reproduces the table.
#'
#' Against long runs of random splits (\eqn{B = 99999}), over 400 simulated pairs of samples
#' (sizes 15 to 100; normal, exponential, lognormal or Cauchy; shifted by 0, 0.3 or 0.6), the
#' gamma p-value has a mean absolute error of 0.0004 where the reference p-value lies in
#' \[0.005, 0.02\], 0.0021 in \[0.03, 0.07\] and 0.0125 over all (most of it at large
#' p-values); 5 % decisions disagree in 0.5 % of the data sets. The gamma method of Sorvane
#' 0.2.0, which fitted the moments of two samples drawn from the pooled distribution (the
#' resampling moments), had errors of 0.0018, 0.0070 and 0.0368, and 1.5 % of its decisions
#' disagreed. The gamma p-value of `"auto"`, refined by the fourth moment where it fits, has
#' errors of 0.0003, 0.0013 and 0.0083 on the same data sets, and where `"auto"` takes a gamma
#' method (342 of the 400) none of its 5 % decisions disagrees (0.3 % for the three-moment
#' gamma). `tools/gamma-accuracy.R` reproduces these figures.
#'
#' **Other packages.** \eqn{T} equals the univariate statistic of `cramer::cramer.test()` and
#' half the energy statistic of `energy::eqdist.etest()` on the same two samples (measured on 50
#' pairs of samples of 3 to 60 values, some with ties, with cramer 0.9.4 and energy 1.7.12: to
#' 4e-15 and 3e-14 relative), so results can be compared with theirs.
#' @section k samples:
#' `teststat_test(x)` with `x` a list of \eqn{k \ge 3}{k >= 3} samples (a data frame counts as
#' the list of its columns), or a formula whose group has \eqn{k} levels, tests whether all
#' come from one distribution with \eqn{T_k} of [teststat_statistic()]; a list of two samples
#' gives the two-sample test. Under the null every assignment of the pooled values to samples
#' of the given sizes is equally likely. `"exact"` counts over all
#' \eqn{N! / (n_1! \cdots n_k!)}{N! / (n_1! ... n_k!)} assignments when they times \eqn{N}
#' are at most \eqn{2^{23}}{2^23} (4 + 5 + 5 values: 252,252 assignments, about 20 ms; each
#' assignment costs more than a split of two samples, and the limit keeps the enumeration
#' below about 30 ms) or there are at most 9999;
#' `"permutation"` draws `B` random assignments; `"gamma"` fits the exact moments over all
#' assignments ([teststat_null_moments()]), never below the share of one assignment and 1 for
#' a constant statistic; `"auto"` chooses among them by the two-sample rule and refines the gamma
#' with the fourth moment over all assignments, its chi-squared term with \eqn{k - 1} degrees
#' of freedom (\eqn{T_k} over assignments is close to \eqn{k - 1} sums like \eqn{T} over
#' splits, so that its largest weight comes \eqn{k - 1} times). The `method`
#' string of the result starts with the number of samples ("3-sample ...") and says which was
#' taken; `data.name` lists the
#' samples' names (of the list, or as written in a call of `list()`), or says "k samples"
#' where they have none or there are more than five.
#'
#' The size of the default test in percent, from seeded simulations of samples drawn from one
#' distribution (20000 data sets per cell; standard errors 0.07, 0.15 and 0.21 percentage
#' points; `tools/k-sample-size-table.R` reproduces it), with how often `"auto"` took each
#' method (the gamma approximation refined by the fourth moment or with three moments, exact,
#' random assignments):
#'
#' | sizes | data | replicates | 1 % | 5 % | 10 % | gamma, 4 / 3 moments; exact; random assignments |
#' |---|---|---:|---:|---:|---:|---|
#' | 10 + 10 + 10 | normal | 20000 | 1.04 | 4.81 | 10.02 | 1 / 0; 0; 99 % |
#' | 10 + 10 + 10 | exponential | 20000 | 0.89 | 4.96 | 10.04 | 0 / 0; 0; 100 % |
#' | 10 + 10 + 10 | Cauchy | 20000 | 0.92 | 5.00 | 9.80 | 11 / 0; 0; 89 % |
#' | 20 + 20 + 20 | normal | 20000 | 1.00 | 4.86 | 9.83 | 100 / 0; 0; 0 % |
#' | 20 + 20 + 20 | exponential | 20000 | 1.10 | 5.03 | 10.17 | 97 / 0; 0; 3 % |
#' | 20 + 20 + 20 | Cauchy | 20000 | 1.08 | 5.17 | 10.00 | 50 / 0; 0; 50 % |
#' | 5 + 10 + 30 | normal | 20000 | 1.06 | 4.92 | 9.94 | 48 / 0; 0; 52 % |
#' | 5 + 10 + 30 | exponential | 20000 | 0.93 | 4.80 | 9.72 | 39 / 0; 0; 61 % |
#' | 5 + 10 + 30 | Cauchy | 20000 | 1.02 | 4.88 | 9.74 | 9 / 0; 0; 91 % |
#' | 8 + 10 + 12 + 15 | normal | 20000 | 1.03 | 5.08 | 9.86 | 21 / 0; 0; 79 % |
#' | 8 + 10 + 12 + 15 | exponential | 20000 | 1.05 | 5.00 | 10.11 | 62 / 0; 0; 38 % |
#' | 8 + 10 + 12 + 15 | Cauchy | 20000 | 1.19 | 4.96 | 9.93 | 30 / 0; 0; 70 % |
#'
#' One cell exceeds its level by more than two standard errors: Cauchy 8 + 10 + 12 + 15 at
#' 1 % (1.19 %). It is the chance of these data sets: on 8000 other ones, the 2433 where
#' `"auto"` takes the refined gamma gave 1.07 % with it and 1.19 % with 4999 random
#' assignments, and random assignments, taken in the other 70 %, are an exact test. None falls
#' short by more than two standard errors; over the 12 cells the sizes average 1.03, 4.96 and
#' 9.93 % (with 10000 data sets per cell and the three-moment gamma where no chi-squared term
#' fits: 1.04, 4.96 and 9.89 %, exponential 5 + 10 + 30 at 4.53 and 9.25 % at 5 and 10 %). An
#' outlier makes the null
#' distribution lumpy only when the samples' sizes differ:
#' with equal sizes, whichever sample holds it contributes the same term.
#' @seealso [teststat_statistic()], [teststat_null_moments()]; [teststat_test_rows()] for many
#'   tests at once; [stats::ks.test()], the two-sample Kolmogorov-Smirnov test.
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
#' # small samples: the exact permutation distribution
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
  x <- check_test_sample(x, na.rm, "x", call)
  y <- check_test_sample(y, na.rm, "y", call)
  two_sample_test(x, y, method, B, data_name, call)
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
                   random = function(B) random_split_p_value(x, y, B),
                   "Two-sample", data_name, call,
                   fourth = function() split_fourth_moment(x, y),
                   log_count = lchoose(n, length(x)),
                   tail = function() tail_split_count(x, y, tail_count_budget),
                   least = function() every_split_at_least(x, y))
}

# The test over `count` equally likely splits or assignments (`unit`) of `n` pooled values, by
# the method asked for ("auto" resolved here): `pass()` gives the statistic and its moments,
# `exact()` the share of all, `random(B)` the p-value of B random ones, at least as large, and
# `fourth()` the fourth central moment, which refines the gamma path of "auto" with a chi-squared
# term of `degrees` degrees of freedom (k - 1 for k samples). `log_count` is the log of `count`
# (which may be Inf), `tail()` the exact count of the tail within a budget (tail_split_count())
# and `least()` whether T is at its smallest over splits; NULL where there is none.
permutation_test <- function(method, B, count, unit, n, cell_limit, pass, exact, random, title,
                             data_name, call, fourth, degrees = 1, log_count = log(count),
                             tail = NULL, least = NULL) {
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
      # at least the observed split's own share, which B beyond the splits can undercut
      permutation = floored_tail(with_log(random(B)), count, log_count)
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
    permutation = sprintf("%s random %s", format_count(B), unit)
  )
  result <- list(
    statistic = c(T = statistic),
    p.value = max(tail_p[["p"]], smallest_p_value),
    log.p.value = tail_p[["log"]],
    method = sprintf("%s integrated squared ECDF difference test (%s)", title, label),
    alternative = "two-sided",
    data.name = data_name,
    moments = raw_moments(moments, sums$scale)
  )
  # not structure(), which costs a small test a tenth of its time
  class(result) <- "htest"
  result
}

# How a sample is named in the data name: its expression as the user wrote it. A value that
# do.call() put in its place is described, not deparsed (two vectors of 10^6 values took seconds
# and a string of megabytes).
sample_name <- function(expr) {
  if (is.symbol(expr)) return(as.character(expr))
  # data$column, the commonest call, is named without deparse(), which costs a small test about
  # half its time
  if (is.call(expr) && length(expr) == 3L && identical(expr[[1L]], quote(`$`)) &&
      is.symbol(expr[[2L]]) && is.symbol(expr[[3L]])) {
    parts <- c(as.character(expr[[2L]]), as.character(expr[[3L]]))
    # names that deparse() would quote take its path
    if (identical(make.names(parts), parts)) return(paste0(parts[[1L]], "$", parts[[2L]]))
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
  format(x, big.mark = ",", scientific = FALSE, digits = 22)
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
