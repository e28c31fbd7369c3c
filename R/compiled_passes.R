# The test's passes in compiled code. Each takes two samples that check_test_sample() has passed
# (double vectors of finite values, at least one each).

# T and its null moments under both nulls, in the units of the pooled sample divided by `scale`:
# what the R version pooled_sums() of the tests gives, with the scale beside them.
pooled_pass <- function(x, y) {
  s <- .Call(`_Sorvane_PooledSums`, x, y)
  list(statistic = s[[1L]], scale = s[[2L]], top_share = s[[3L]],
       permutation = c(mean = s[[4L]], variance = s[[5L]], third = s[[6L]]),
       resampling = c(mean = s[[7L]], variance = s[[8L]], third = s[[9L]]))
}

# The fourth central moment of T over all splits, in the units of pooled_pass().
split_fourth_moment <- function(x, y) .Call(`_Sorvane_SplitFourthMoment`, x, y)

# The share of all splits whose statistic is at least T (exact_p_value() of the R version).
exact_split_p_value <- function(x, y, splits) .Call(`_Sorvane_ExactSplitCount`, x, y) / splits

# The passes of the k-sample test take the samples as one vector of values and their sizes.

# T_k and its moments over random assignments, in the units of the pooled sample divided by
# `scale`, in the shape of pooled_pass().
k_sample_pass <- function(values, sizes) {
  s <- .Call(`_Sorvane_KSamplePooledSums`, values, sizes)
  list(statistic = s[[1L]], scale = s[[2L]], top_share = s[[3L]],
       permutation = c(mean = s[[4L]], variance = s[[5L]], third = s[[6L]]))
}

# The fourth central moment of T_k over random assignments, in the units of k_sample_pass().
k_sample_fourth_moment <- function(values, sizes) {
  .Call(`_Sorvane_KSampleFourthMoment`, values, sizes)
}

# The share of all assignments whose statistic is at least T_k.
exact_assignment_p_value <- function(values, sizes, assignments) {
  .Call(`_Sorvane_KSampleExactCount`, values, sizes) / assignments
}

# The count of all splits whose statistic is at least T, by branch and bound within `budget`
# states and nodes: `count` exact (NA beyond 2^53), `log_count` its natural log, `finished`
# FALSE where the budget ran out (the counts then mean nothing) and `nodes` visited.
tail_split_count <- function(x, y, budget) {
  s <- .Call(`_Sorvane_TailSplitCount`, x, y, as.double(budget))
  list(count = if (is.nan(s[[1L]])) NA_real_ else s[[1L]], log_count = s[[2L]],
       finished = s[[3L]] == 1, nodes = s[[4L]])
}

# Whether every split has a statistic at least T (T at or below its smallest value over splits).
every_split_at_least <- function(x, y) .Call(`_Sorvane_EverySplitAtLeast`, x, y)

# The count of all assignments whose statistic is at least T_k, by branch and bound within
# `budget` states and nodes, in the shape of tail_split_count().
k_sample_tail_count <- function(values, sizes, budget) {
  s <- .Call(`_Sorvane_KSampleTailCount`, values, sizes, as.double(budget))
  list(count = if (is.nan(s[[1L]])) NA_real_ else s[[1L]], log_count = s[[2L]],
       finished = s[[3L]] == 1, nodes = s[[4L]])
}

# P(T* >= T) over all splits summed over the lattice paths of the splits on a grid of `bins`
# points to the mean of T, at most `most_bins` of them: `share`, whether T was within the grid
# (`resolved`; else `share` is the share at the grid's last point but one) and the grid cells
# visited.
path_tail_share <- function(x, y, bins, most_bins, means = NaN) {
  s <- .Call(`_Sorvane_PathTailShare`, x, y, as.double(bins), as.integer(most_bins),
             as.double(means))
  list(share = s[[1L]], resolved = s[[2L]] == 1, cells = s[[3L]])
}

# P(T_k* >= T_k) over all assignments summed over the lattice paths of the assignments on a grid
# of `bins` points to the mean of T_k, in the shape of path_tail_share().
k_sample_path_tail_share <- function(values, sizes, bins, most_bins, means = NaN) {
  s <- .Call(`_Sorvane_KSamplePathTailShare`, values, sizes, as.double(bins),
             as.integer(most_bins), as.double(means))
  list(share = s[[1L]], resolved = s[[2L]] == 1, cells = s[[3L]])
}

# P(T* >= T) over all splits estimated by importance sampling over the number of exchanges from
# the observed split, from a sampler seeded from R's generator: at least `least` splits, then on
# until the relative standard error is at most `target` (`deep_target` where the estimate is below
# 1e-4) or the draws cost `budget` cells.
# `log_p` the estimate's log, `p` the estimate, `relative_se` its standard error relative to
# it, `draws` and `hits` the splits drawn and those in the tail.
exchange_tail_estimate <- function(x, y, budget, target, least, deep_target = target) {
  s <- .Call(`_Sorvane_ExchangeTailEstimate`, x, y, as.double(budget), as.double(target),
             as.double(deep_target), as.double(least))
  list(p = exp(s[[1L]]), log_p = s[[1L]], relative_se = s[[2L]], draws = s[[3L]],
       hits = s[[4L]])
}
