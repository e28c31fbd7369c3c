# The limits of the method choice of "auto", read from the package's table
# (src/auto_limits.h), for the tests that build designs on either side of them.
auto_limits <- .Call("_Sorvane_AutoLimits", PACKAGE = "Sorvane")
auto_limit <- function(name) {
  value <- auto_limits$value[auto_limits$name == name]
  if (length(value) != 1L) stop("no limit named ", name)
  value
}
lumpy_share <- auto_limit("lumpy_share")
tail_count_budget <- auto_limit("tail_count_budget")
refined_count_p <- auto_limit("refined_count_p")
sequential_stop <- auto_limit("sequential_stop")
precise_stop <- auto_limit("precise_stop")
sequential_cell_budget <- auto_limit("sequential_cell_budget")

# The most draws of "auto" for draws of `draw_cost` cells each, never below B.
sequential_most <- function(B, draw_cost) {
  max(B, min(.Machine$integer.max, floor(sequential_cell_budget / draw_cost)))
}

# How many assignments of the pooled values to samples of these sizes there are:
# N! / (n_1! ... n_k!), as a product of binomial coefficients (exact while below 2^53).
count_assignments <- function(sizes) prod(choose(cumsum(sizes), sizes))

# The draws of "auto" on its random path, sequential from the first: c(count, draws) of the
# compiled passes, for two samples or for k (a list), seeded from R's generator as the test is:
# to the 100th reaching T, and where that comes, on (the same walk) to the 1000th or the budget.
auto_random_draws <- function(x, y = NULL) {
  seed <- get(".Random.seed", envir = globalenv())
  first <- sequential_draws(x, y, sequential_stop)
  if (first[[1]] < sequential_stop) return(first)
  assign(".Random.seed", seed, envir = globalenv())
  sequential_draws(x, y, precise_stop)
}

# The compiled sequential draws of "auto" to the `stop`-th reaching T or the design's budget.
sequential_draws <- function(x, y, stop) {
  if (is.null(y)) {
    sizes <- lengths(x)
    values <- unlist(x)
    most <- sequential_most(9999, length(values) * length(sizes))
    return(.Call("_Sorvane_KSampleSequentialCount", values, sizes, 0L, as.integer(most), stop,
                 PACKAGE = "Sorvane"))
  }
  most <- sequential_most(9999, length(x) + length(y))
  .Call("_Sorvane_SequentialSplitCount", x, y, 0L, as.integer(most), stop, PACKAGE = "Sorvane")
}

# Their p-value: b / draws where the draws stopped at the stop count, else (1 + b) / (draws + 1).
auto_random_p_value <- function(drawn) {
  b <- drawn[[1]]
  if (b >= sequential_stop) b / drawn[[2]] else (1 + b) / (drawn[[2]] + 1)
}

# The Monte Carlo standard error of a p-value p from `draws` random draws, sqrt(p (1 - p) / draws).
monte_carlo_se <- function(p, draws) sqrt(p * (1 - p) / draws)
