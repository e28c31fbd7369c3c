# The package's main job on a small example: the three moments of the statistic for two samples.
library(Sorvane)
set.seed(1)
x <- round(rnorm(40), 2)
y <- sort(round(rnorm(25), 2))
p <- 2
q <- 3
cat(sprintf("x: %d values, y: %d values, p = %g, q = %g\n", length(x), length(y), p, q))
moments <- c(
  expectation = teststat_expectation(x, y),
  variance = teststat_variance(x, y, p, q),
  moment3 = teststat_moment3(x, y, p, q)
)
for (name in names(moments)) cat(sprintf("%-12s %.17g\n", name, moments[[name]]))
