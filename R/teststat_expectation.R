#' Expectation of the test statistic
#'
#' @param x The sample: a numeric vector.
#' @param y The evaluation points: a numeric vector.
#' @return A single number.
#' @export
teststat_expectation <- function(x, y) {
  .Call(`_Sorvane_TestStatExpectation`, x, y)
}
