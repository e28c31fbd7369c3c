# Reference computations on large grids can run for minutes or days. Before one that would take
# more than the option Sorvane.long_call_seconds (10 by default), the R functions say so in a
# message of class "sorvane_message_long_call", which suppressMessages() or a calling handler
# can muffle.

# Seconds per unit of work of each reference computation, measured with `make bench` on the
# development machine (an AMD EPYC server core): the counting is linear in n + m, the
# variance's nested sums quadratic and the third moment's cubic in m. The third moment's figure
# is that of its portable kernel; with AVX2 it takes about 0.6 of that.
reference_cost <- c(count = 4e-8, variance = 1.2e-9, moment3 = 1.5e-10)

# Below these sizes every reference call takes under a second by the estimate above (a test
# holds the two together), so announce_long_call() returns at once without working it out.
quick_call_limits <- c(n = 1e7, m = 1000)

reference_seconds <- function(moments, n, m) {
  seconds <- reference_cost[["count"]] * (n + m)
  if ("variance" %in% moments) seconds <- seconds + reference_cost[["variance"]] * m^2
  if ("moment3" %in% moments) seconds <- seconds + reference_cost[["moment3"]] * m^3
  seconds
}

announce_long_call <- function(moments, x, y, call = sys.call(-1)) {
  # getOption() with a default lists every option first
  limit <- getOption("Sorvane.long_call_seconds")
  if (is.null(limit)) limit <- 10
  # small calls, the common case: the estimate costs more than the rest of the checks
  if (limit >= 1 && length(y) < quick_call_limits[["m"]] && length(x) < quick_call_limits[["n"]]) {
    return(invisible())
  }
  seconds <- reference_seconds(moments, length(x), length(y))
  if (seconds <= limit) return(invisible())
  text <- sprintf(paste0(
    "The reference computation for %d grid points will take about %s; ",
    "`method = \"fast\"` computes the same in O((n + m) log n) time.\n"), length(y), duration(seconds))
  message(structure(class = c("sorvane_message_long_call", "message", "condition"),
                    list(message = text, call = call)))
}

duration <- function(seconds) {
  units <- c(seconds = 1, minutes = 60, hours = 3600, days = 86400, years = 365.25 * 86400)
  unit <- max(which(seconds >= 2 * units), 1)
  sprintf("%.0f %s", seconds / units[[unit]], names(units)[[unit]])
}
