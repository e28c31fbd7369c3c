#' Plot the empirical distribution functions of a test
#'
#' Draws the empirical distribution functions of the samples of a [teststat_test()] result,
#' with the region between them shaded: \eqn{T} integrates the square of the vertical gap
#' between two of them over the data's range (for \eqn{k} samples, the gaps of each to the
#' pooled distribution function, drawn dashed; the shaded band spans the samples' functions).
#' The title gives \eqn{T} and the p-value. Base graphics only.
#'
#' @param x A result of [teststat_test()].
#' @param col The colours of the samples' functions, one per sample (recycled).
#' @param shade The colour of the shaded region.
#' @param main,xlab,ylab The title and the axis labels; by default \eqn{T} and the p-value,
#'   the data name and "Empirical distribution function".
#' @param legend Where the legend goes ([graphics::legend()]'s keywords), or `NULL` for none.
#' @param ... Further graphical parameters for [graphics::plot.default()].
#' @return `x`, invisibly.
#' @seealso [teststat_test()]; the vignette "Getting started" has an example.
#' @examples
#' set.seed(1)
#' r <- teststat_test(rnorm(30), rnorm(25, mean = 0.8))
#' plot(r)
#' plot(teststat_test(weight ~ feed, data = chickwts, method = "gamma"), legend = "bottomright")
#' @export
plot.sorvane_htest <- function(x, col = NULL, shade = grDevices::adjustcolor("grey50", 0.35),
                               main = NULL, xlab = NULL, ylab = "Empirical distribution function",
                               legend = "topleft", ...) {
  samples <- x$samples
  if (!is.list(samples) || length(samples) < 2L) {
    sorvane_abort(paste(
      "`x` holds no samples to plot; it must be a result of `teststat_test()` of this",
      "version of the package."), sys.call())
  }
  k <- length(samples)
  labels <- names(samples)
  if (is.null(labels) || any(labels == "")) labels <- paste("sample", seq_len(k))
  if (is.null(col)) col <- grDevices::palette.colors(k + 1L, "Okabe-Ito")[-1L]
  col <- rep_len(col, k)
  if (is.null(main)) {
    main <- sprintf("T = %s, p-value %s", format(x$statistic[[1L]], digits = 4),
                    format_p_value(x$p.value))
  }
  if (is.null(xlab)) xlab <- x$data.name

  steps <- ecdf_steps(samples)
  graphics::plot.default(range(steps$x), c(0, 1), type = "n", main = main, xlab = xlab,
                         ylab = ylab, ...)
  graphics::polygon(c(steps$x, rev(steps$x)),
                    c(apply(steps$y, 1L, max), rev(apply(steps$y, 1L, min))), col = shade,
                    border = NA)
  if (k > 2L) graphics::lines(steps$x, steps$pooled, lty = 2)
  for (i in seq_len(k)) graphics::lines(steps$x, steps$y[, i], col = col[[i]], lwd = 2)
  if (!is.null(legend)) {
    graphics::legend(legend, legend = c(labels, if (k > 2L) "pooled"), col = c(col, 1),
                     lty = c(rep(1, k), if (k > 2L) 2), lwd = c(rep(2, k), if (k > 2L) 1),
                     bty = "n")
  }
  invisible(x)
}

# The samples' empirical distribution functions as the corners of their steps: `x` the pooled
# values, each twice (before and after its jump), between two ends a little beyond them, `y` a
# column of heights per sample and `pooled` those of the pooled sample. Between consecutive
# corners of different `x` a function is constant, so that sums of diff(x) times heights are
# its integrals.
ecdf_steps <- function(samples) {
  pooled <- sort(unlist(samples, use.names = FALSE))
  knots <- unique(pooled)
  margin <- 0.04 * max(knots[[length(knots)]] - knots[[1L]], abs(knots[[1L]]) * 1e-8, 1e-300)
  # heights at the knots, right-continuous, drawn from 0 at the left end
  steps <- function(sorted) c(0, 0, rep(findInterval(knots, sorted) / length(sorted), each = 2L))
  y <- vapply(samples, function(s) steps(sort(s)), numeric(2L * length(knots) + 2L))
  list(x = c(knots[[1L]] - margin, rep(knots, each = 2L), knots[[length(knots)]] + margin),
       y = matrix(y, ncol = length(samples)), pooled = steps(pooled))
}

# A p-value for a title: "= 0.0123", or "< 2.2e-16" below the doubles' precision, as
# print.htest() writes it.
format_p_value <- function(p) {
  formatted <- format.pval(p, digits = 3)
  if (startsWith(formatted, "<")) sub("^< *", "< ", formatted) else paste("=", formatted)
}
