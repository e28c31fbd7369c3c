# The distributions of R's stats package whose statistic and simulation run in compiled code
# (src/one_sample_statistic.cpp), by their codes there, with the two parameters it takes (a
# rate given as the scale it is the inverse of).
compiled_families <- list(
  pnorm = function(p) c(1, p$mean %||% 0, p$sd %||% 1),
  plnorm = function(p) c(2, p$meanlog %||% 0, p$sdlog %||% 1),
  pexp = function(p) c(3, 1 / (p$rate %||% 1), 0),
  pgamma = function(p) c(4, p$shape, p$scale %||% (1 / (p$rate %||% 1))),
  pweibull = function(p) c(5, p$shape, p$scale %||% 1),
  plogis = function(p) c(6, p$location %||% 0, p$scale %||% 1),
  punif = function(p) c(7, p$min %||% 0, p$max %||% 1),
  pt = function(p) if (is.null(p$ncp)) c(8, p$df, 0),
  pbeta = function(p) if (is.null(p$ncp)) c(9, p$shape1, p$shape2),
  pchisq = function(p) if (is.null(p$ncp)) c(10, p$df, 0)
)

# The code and parameters of a law in compiled code, or NULL where it has none (a function of
# the user's, a parameter the compiled code does not take).
compiled_law <- function(law) {
  name <- law$name
  if (is.null(name) || is.null(compiled_families[[name]]) ||
      !identical(law$fun, get(name, envir = asNamespace("stats")))) return(NULL)
  code <- compiled_families[[name]](law$params)
  if (length(code) != 3L || anyNA(code)) return(NULL)
  code
}
