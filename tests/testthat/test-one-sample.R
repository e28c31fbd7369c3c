# The one-sample test teststat_test(x, y, ...) with `y` a distribution, and the exact moments of
# its statistic.

# T1 by R's integrate() over the pieces between the sorted data: the reference of the statistic.
reference_t1 <- function(x, cdf, lower = -Inf, upper = Inf) {
  x <- sort(x)
  n <- length(x)
  piece <- function(f, a, b) stats::integrate(f, a, b, rel.tol = 1e-13, abs.tol = 0,
                                              subdivisions = 1000L)$value
  total <- piece(function(t) cdf(t)^2, lower, x[[1L]]) +
    piece(function(t) (1 - cdf(t))^2, x[[n]], upper)
  for (i in seq_len(n - 1L)) total <- total + piece(function(t) (i / n - cdf(t))^2, x[[i]], x[[i + 1L]])
  n * total
}

test_that("`teststat_test()` takes a distribution by name, as a function, and its parameters by name or position", {
  set.seed(1)
  x <- rnorm(40, 1, 2)
  named <- teststat_test(x, "pnorm", mean = 1, sd = 2)
  expect_s3_class(named, "htest")
  expect_identical(named$data.name, "x and pnorm(mean = 1, sd = 2)")
  expect_match(named$method, "^One-sample .* against pnorm\\(mean = 1, sd = 2\\)")
  for (other in list(teststat_test(x, "pnorm", 1, 2), teststat_test(x, pnorm, 1, sd = 2),
                     teststat_test(x, y = "pnorm", sd = 2, mean = 1))) {
    expect_identical(other$statistic, named$statistic)
    expect_identical(other$p.value, named$p.value)
  }
  # a function of t alone, without a name: the same test
  f <- function(q) pnorm(q, 1, 2)
  expect_equal(teststat_test(x, f)$p.value, named$p.value, tolerance = 1e-9)
  expect_identical(teststat_test(x, function(q) pnorm(q, 1, 2))$data.name, "x and F0()")
  y <- rexp(25, 3)
  expect_identical(teststat_test(y, pexp, rate = 3)$data.name, "y and pexp(rate = 3)")
  # far from the null the p-value is small, and its log is kept below the doubles
  far <- teststat_test(x + 30, "pnorm", 1, 2)
  expect_lt(far$log.p.value, log(.Machine$double.xmin))
  expect_identical(far$p.value, .Machine$double.xmin)
})

test_that("T1 is n times the integral of (F_n - F0)^2, as integrate() finds it", {
  set.seed(2)
  cases <- list(
    list(x = rnorm(7), y = "pnorm", params = list(), cdf = pnorm),
    list(x = rnorm(200, 3), y = "pnorm", params = list(3), cdf = function(t) pnorm(t, 3)),
    list(x = rexp(30, 2), y = "pexp", params = list(rate = 2), cdf = function(t) pexp(t, 2),
         lower = 0),
    list(x = runif(15, 1, 4), y = "punif", params = list(1, 4), cdf = function(t) punif(t, 1, 4),
         lower = 1, upper = 4),
    list(x = rt(20, 3) + 0.5, y = "pt", params = list(df = 3), cdf = function(t) pt(t, 3)),
    # an outlier far out in the tail, and a function without a name
    list(x = c(rnorm(9), 40), y = function(q) pnorm(q), params = list(), cdf = pnorm)
  )
  for (case in cases) {
    result <- do.call(teststat_test, c(list(case$x, case$y), case$params))
    reference <- reference_t1(case$x, case$cdf, if (is.null(case$lower)) -Inf else case$lower,
                               if (is.null(case$upper)) Inf else case$upper)
    expect_equal(result$statistic[["T1"]], reference, tolerance = 1e-10)
  }
})

test_that("compiled T1 of the distributions of stats is that of the general R path", {
  set.seed(7)
  cases <- list(list("pnorm", list(1, 2), rnorm(3000, 1, 2)), list("plnorm", list(), rlnorm(500)),
                list("pgamma", list(3, 2), rgamma(800, 3, 2)), list("pweibull", list(2), rweibull(50, 2)),
                list("plogis", list(), rlogis(100)), list("pt", list(2.5), rt(300, 2.5)),
                list("pbeta", list(2, 3), rbeta(40, 2, 3)), list("pchisq", list(3), rchisq(60, 3)),
                list("pexp", list(5), c(rexp(99, 5), 8)), list("punif", list(-1, 3), runif(70, -1, 3)))
  for (case in cases) {
    law <- Sorvane:::one_sample_law(case[[1L]], as.name(case[[1L]]), case[[2L]], case[[3L]],
                                    globalenv(), NULL)
    expect_false(is.null(law$compiled))
    compiled <- Sorvane:::one_sample_statistic(case[[3L]], law)
    law$compiled <- NULL
    expect_equal(compiled, Sorvane:::one_sample_statistic(case[[3L]], law), tolerance = 1e-12,
                 label = case[[1L]])
  }
})

test_that("`teststat_null_moments()` of a distribution gives the exact moments of T1", {
  # a uniform sample of one value: T1 = (X^3 + (1 - X)^3) / 3, whose moments are closed forms
  m <- teststat_null_moments(0.3, "punif")
  expect_equal(m, c(expectation = 1 / 6, variance = 1 / 30 - 1 / 36,
                    moment3 = (1 / 5 + 6 / 840) / 27), tolerance = 1e-12)
  # parameters by position or by name, and na.rm, as the test takes them
  expect_identical(teststat_null_moments(c(1, NA, 3), "pnorm", 0, 2, na.rm = TRUE),
                   teststat_null_moments(c(1, 3), "pnorm", sd = 2))
  # E[T1] = integral of F0 (1 - F0) for every n: sd / sqrt(pi) for the normal
  for (n in c(1, 10, 1000)) {
    expect_equal(teststat_null_moments(rnorm(n), "pnorm", 0, 2)[["expectation"]], 2 / sqrt(pi),
                 tolerance = 1e-12)
  }
  # an exponential sample of one value: T1 = g(X), g(x) = integral_0^x F^2 + integral_x^Inf (1 - F)^2
  g <- function(x) x - 2 * (1 - exp(-x)) + (1 - exp(-2 * x)) / 2 + exp(-2 * x) / 2
  raw <- vapply(1:3, function(k) integrate(function(x) g(x)^k * dexp(x), 0, Inf,
                                           rel.tol = 1e-13)$value, double(1))
  expect_equal(unname(teststat_null_moments(1, "pexp")),
               c(raw[[1L]], raw[[2L]] - raw[[1L]]^2, raw[[3L]]), tolerance = 1e-10)
  # against simulation at n = 6 on a skewed law (seeded, within 5 standard errors)
  set.seed(3)
  law <- Sorvane:::one_sample_law("pgamma", quote(pgamma), list(2), 1, globalenv(), NULL)
  draws <- replicate(20000, Sorvane:::one_sample_statistic(rgamma(6, 2), law))
  m <- teststat_null_moments(1:6, "pgamma", 2)
  se <- c(sd(draws), sd((draws - mean(draws))^2), sd(draws^3)) / sqrt(length(draws))
  expect_lt(abs(mean(draws) - m[["expectation"]]), 5 * se[[1L]])
  expect_lt(abs(var(draws) - m[["variance"]]), 5 * se[[2L]])
  expect_lt(abs(mean(draws^3) - m[["moment3"]]), 5 * se[[3L]])
})

test_that("the limiting law has the Brownian bridge's eigenvalues for the uniform, and exact tails", {
  law <- Sorvane:::one_sample_law("punif", quote(punif), list(), 0.5, globalenv(), NULL)
  limit <- Sorvane:::limit_eigenvalues(Sorvane:::law_grid(law))
  expect_equal(limit$values[1:20], 1 / (pi * (1:20))^2, tolerance = 1e-10)
  # equal weights: a scaled chi-squared, whose log tail R gives far out (p from 0.96 to 1e-142)
  equal <- list(values = rep(0.3, 4), rest = 0)
  for (q in c(0.01, 0.2, 1.2, 5, 30, 200)) {
    expect_equal(Sorvane:::limit_log_tails(q, equal),
                 c(pchisq(q / 0.3, 4, lower.tail = FALSE, log.p = TRUE),
                   dchisq(q / 0.3, 4, log = TRUE) - log(0.3)), tolerance = 1e-13)
  }
  # one weight, whose characteristic function has a single branch point near the parabola
  for (q in c(1e-4, 0.5, 40)) {
    expect_equal(Sorvane:::limit_log_upper_tail(q, list(values = 0.7, rest = 0)),
                 pchisq(q / 0.7, 1, lower.tail = FALSE, log.p = TRUE), tolerance = 1e-13)
  }
  # weights in pairs: exponentials of means 2, 0.5 and 0.08, whose sum has a closed-form tail
  pairs <- list(values = rep(c(1, 0.25, 0.04), each = 2), rest = 0.1)
  mu <- c(2, 0.5, 0.08)
  for (q in c(0.3, 3, 20, 60, 600)) {
    coef <- vapply(1:3, function(i) prod(mu[[i]] / (mu[[i]] - mu[-i])), double(1))
    expect_equal(Sorvane:::limit_log_upper_tail(q, pairs),
                 -(q - 0.1) / 2 + log(sum(coef * exp((q - 0.1) * (1 / 2 - 1 / mu)))),
                 tolerance = 1e-13)
  }
})

test_that("the table of a law's log tail is the inversion's within 1e-11 and falls with q", {
  # known parameters, and the normal with the estimation projected out
  for (case in list(list("pnorm", list(), FALSE), list("pexp", list(), FALSE),
                    list("pnorm", list(0, 1), TRUE))) {
    law <- Sorvane:::one_sample_law(case[[1L]], as.name(case[[1L]]), case[[2L]], 1, globalenv(),
                                    NULL)
    limit <- if (case[[3L]]) Sorvane:::fitted_tail_law(law) else Sorvane:::matched_tail_law(law, 20L)
    ends <- range(limit$table$ends)
    # 400 points across the table, and points beyond both of its ends (the inversion there)
    q <- limit$rest + exp(sort(c(seq(ends[[1L]], ends[[2L]], length.out = 400), ends + c(-1, 1))))
    tabled <- vapply(q, Sorvane:::limit_log_p, double(1), limit)
    direct <- vapply(q, Sorvane:::limit_log_upper_tail, double(1), limit)
    # within the tolerance the table was built to: 1e-10, relative in log p where p is near 1
    expect_lt(max(abs(tabled - direct) / pmin(1, abs(direct))), 1e-11)
    expect_true(all(diff(tabled) <= 0))
  }
})

test_that("the cache of laws, limits and moments keeps laws, parameters and sizes apart", {
  set.seed(11)
  x <- rnorm(30)
  cases <- list(list("pnorm", list()), list("pnorm", list(0, 2)), list("pnorm", list(sd = 2)),
                list("pexp", list()), list("plogis", list(0.1)), list("pnorm", list(0, 2)))
  run <- function(case, x) do.call(teststat_test, c(list(x, case[[1L]]), case[[2L]]))
  cached <- lapply(cases, function(case) run(case, abs(x))[c("statistic", "p.value", "moments")])
  sized <- run(cases[[2L]], abs(x[1:12]))
  clear <- function() rm(list = ls(Sorvane:::one_sample_cache), envir = Sorvane:::one_sample_cache)
  fresh <- lapply(cases, function(case) {
    clear()
    run(case, abs(x))[c("statistic", "p.value", "moments")]
  })
  expect_identical(cached, fresh)
  clear()
  expect_identical(sized[c("statistic", "p.value", "moments")],
                   run(cases[[2L]], abs(x[1:12]))[c("statistic", "p.value", "moments")])
  # a function of the user's called pnorm is not the cached law of stats
  scaled <- local({
    pnorm <- function(q, mean = 0, sd = 1) stats::pnorm(q, mean, 2 * sd)
    teststat_test(x, "pnorm")
  })
  expect_equal(scaled$statistic, teststat_test(x, "pnorm", sd = 2)$statistic, tolerance = 1e-12)
  expect_false(identical(scaled$statistic, teststat_test(x, "pnorm")$statistic))
  # the data's support is checked for a cached law too
  teststat_test(abs(x), "pexp")
  expect_error(teststat_test(c(abs(x), -1), "pexp"), class = "sorvane_error_argument")
})

test_that("`fit = TRUE` reports the maximum likelihood estimates and tests on the fitted scale", {
  set.seed(4)
  x <- rnorm(30, 5, 3)
  r <- teststat_test(x, "pnorm", fit = TRUE)
  expect_equal(r$parameter, c(mean = mean(x), sd = sqrt(mean((x - mean(x))^2))))
  expect_identical(r$data.name, "x and pnorm with fitted mean and sd")
  # the fitted scale: the same p-value for the data in other units and at another place
  expect_equal(teststat_test(1000 * x - 7, "pnorm", fit = TRUE)$p.value, r$p.value,
               tolerance = 1e-8)
  # the score equations of every family vanish at its estimate
  draws <- list(plnorm = rlnorm(40), pexp = rexp(40), pgamma = rgamma(40, 3),
                pweibull = rweibull(40, 2), plogis = rlogis(40), punif = runif(40))
  for (name in names(draws)) {
    r <- teststat_test(draws[[name]], name, fit = TRUE)
    expect_true(all(is.finite(r$parameter)), label = name)
    loglik <- function(p) sum(do.call(get(sub("^p", "d", name)),
                                      c(list(draws[[name]]), as.list(p), log = TRUE)))
    if (name != "punif") {
      for (j in seq_along(r$parameter)) {
        h <- 1e-4 * abs(r$parameter[[j]])
        up <- down <- r$parameter
        up[[j]] <- up[[j]] + h
        down[[j]] <- down[[j]] - h
        expect_lt(abs(loglik(up) - loglik(down)) / (2 * h), 1e-3 * length(draws[[name]]))
      }
    }
  }
})

test_that("simulation from F0 and the parametric bootstrap give p-values with standard errors", {
  set.seed(5)
  x <- rnorm(20, 0.4)
  r <- teststat_test(x, "pnorm", method = "simulation", B = 999)
  expect_match(r$method, "999 samples drawn from F0")
  expect_equal(r$p.value.se, sqrt(r$p.value * (1 - r$p.value) / 999))
  limit <- teststat_test(x, "pnorm")
  expect_lt(abs(r$p.value - limit$p.value), 4 * r$p.value.se + 0.02)
  # without B the draws stop at the 100th sample reaching T1: p = 100 / draws
  s <- teststat_test(x, "pnorm", method = "simulation")
  draws <- as.numeric(gsub(",", "", sub(" samples.*", "", sub(".*\\(", "", s$method))))
  expect_match(s$method, "drawn until 100 had a statistic at least T1")
  expect_equal(s$p.value, 100 / draws)
  # the same draws on one thread as on four
  draw_on <- function(threads) {
    old <- options(sorvane.threads = threads)
    on.exit(options(old))
    set.seed(9)
    teststat_test(x, "pnorm", method = "simulation", B = 5000)$p.value
  }
  expect_identical(draw_on(1L), draw_on(4L))
  # laws whose functions are the package's own draw on the threads, R's (the gamma) on one
  for (case in list(list("pweibull", list(2)), list("pgamma", list(2)))) {
    on <- function(threads) {
      old <- options(sorvane.threads = threads)
      on.exit(options(old))
      set.seed(3)
      do.call(teststat_test, c(list(abs(x) + 0.1, case[[1L]]), case[[2L]], B = 3000))$p.value
    }
    expect_identical(on(1L), on(4L))
  }
  b <- teststat_test(x, "pnorm", fit = TRUE, B = 199)
  expect_match(b$method, "199 parametric bootstrap samples, each refitted")
  expect_gt(b$p.value, 0)
})

test_that("bad one-sample input is the package's error, naming the argument, before any work", {
  set.seed(6)
  x <- rnorm(10)
  expect_error_snapshots({
    teststat_test(x, "pcauchy")
    teststat_test(x, "pt", df = 1)
    teststat_test(x, function(q) 1 - pnorm(q))
    teststat_test(x, function(q) 2 * pnorm(q))
    teststat_test(x, "pnorm", mean = NA)
    teststat_test(x, "pnorm", sd = c(1, 2))
    teststat_test(x, "pnorm", sdev = 1)
    teststat_test(x, "pnorrm")
    teststat_test(x, "pt", fit = TRUE)
    teststat_test(x, "pnorm", 0, 1, fit = TRUE)
    teststat_test(c(x, -1), "pexp")
    teststat_test(c(-1, x), "pexp", fit = TRUE)
    teststat_test(rpois(10, 3), "ppois", lambda = 3)
    teststat_test(0:5, function(q) ppois(q, 3))
    teststat_test(x, "pnorm", method = "asymptotic", B = 99)
    teststat_test(x, "pnorm", method = "exact")
    teststat_test(x, function(q) pnorm(q), method = "simulation")
    teststat_null_moments(x, "pcauchy")
  })
})
