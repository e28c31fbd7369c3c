# The raw moments of a pass's results. The passes themselves are compiled (src/pooled.cpp and the
# units beside it); their R versions, the oracles of the tests, are in
# tests/testthat/helper-pooled.R.

# Raw moments c(expectation, variance, moment3) from mean, variance and central third moment,
# in the units of the data: `scale` times those of the rescaled sample, and its powers. A moment
# beyond the range of doubles becomes Inf or 0.
#
# The variance over splits is a sum of terms of either sign. Where it is 0 up to rounding (a
# gap whose term is the same in every split, as an outlier in one of two samples of equal size,
# beside gaps many orders of magnitude smaller) it can come out below 0; it is reported as 0.
# The third moment is formed from the variance as summed, so that no other result changes, and
# the p-values already take a variance within rounding of 0 as 0 (gamma_p_value()).
raw_moments <- function(central, scale) {
  mean <- central[["mean"]]
  variance <- central[["variance"]]
  moment3 <- central[["third"]] + mean * (3 * variance + mean * mean)
  if (!is.na(variance) && variance < 0) variance <- 0
  c(expectation = mean * scale, variance = variance * scale * scale,
    moment3 = moment3 * scale * scale * scale)
}
