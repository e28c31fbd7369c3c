# The package's main job on a small example: a two-sample test, then the three moments of its
# statistic from a sample and a grid.
library(Sorvane)
set.seed(1)
a <- round(rnorm(40), 2)
b <- round(rnorm(30, mean = 0.6), 2)
cat(sprintf("Two samples of %d and %d values; the second is shifted by 0.6.\n", length(a), length(b)))
print(teststat_test(a, b))
cat("Exact moments of T over all splits of the pooled sample (expectation, variance, raw third moment):\n")
print(teststat_null_moments(a, b))

x <- round(rnorm(40), 2)
y <- sort(round(rnorm(25), 2))
p <- 2
q <- 3
cat(sprintf("\nThe moments on a grid: x: %d values, y: %d values, p = %g, q = %g\n",
            length(x), length(y), p, q))
moments <- c(
  expectation = teststat_expectation(x, y),
  variance = teststat_variance(x, y, p, q),
  moment3 = teststat_moment3(x, y, p, q)
)
for (name in names(moments)) cat(sprintf("%-12s %.17g\n", name, moments[[name]]))
