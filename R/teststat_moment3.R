#' Third moment of the test statistic
#'
#' @inheritParams teststat_variance
#' @param p,q The parameters: numbers.
#' @return A single number.
#' @export
teststat_moment3 <- function(x, y, p, q) {
  .Call(`_Sorvane_TestStatMoment3`, p, q, x, y)
}
