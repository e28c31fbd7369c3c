#' @keywords internal
#' @useDynLib Sorvane, .registration = TRUE
#' @importFrom Rcpp evalCpp
"_PACKAGE"
