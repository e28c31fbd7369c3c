#' Variance of the test statistic
#'
#' @inheritParams teststat_expectation
#' @param p,q The parameters: whole numbers.
#' @return A single number.
#' @export
teststat_variance <- function(x, y, p, q) {
  .Call(`_Sorvane_TestStatVariance`, p, q, x, y)
}
