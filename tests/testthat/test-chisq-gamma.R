# The fourth moment over splits and the chi-squared-plus-gamma law that refines the gamma
# approximation of "auto".

# The fourth central moment of T over splits, in the units of the data.
fourth_moment <- function(x, y) call_fourth_moment(x, y) * call_pooled_sums(x, y)[["scale"]]^4

test_that("the fourth moment over splits agrees with enumeration of every split", {
  # below 8 pooled values the splits are enumerated, from 8 the kernel applies; ties, an outlier,
  # one value against several and a single gap
  cases <- list(
    list(x = 0, y = 1),
    list(x = c(0, 1, 1, 3), y = c(1, 2.5, 3)),
    list(x = c(0.2, 0.5, 0.9, 1.4, 2), y = c(0.3, 0.7, 0.1)),
    list(x = c(0, 1e6, 3), y = c(1, 2, 2, 2, 5)),
    list(x = 4, y = c(1, 2, 3, 3, 5, 6, 6, 8)),
    list(x = c(2, 2, 5, 1, 0, 3, 3, 9, 4), y = 7),
    list(x = c(2.5, 1, 7, 3, 3, 4), y = c(0, 2, 9, 1.5, 2.5, 6, 8)),
    list(x = c(0, 0, 0, 1, 0), y = c(0, 0, 0, 0, 0, 0)),
    list(x = c(-3, 0, 0, 0, 0), y = c(0, 0, 0, 0, 5))
  )
  for (case in cases) {
    t <- enumerated_split_statistics(case$x, case$y)
    expected <- mean((t - mean(t))^4)
    expect_true(abs(fourth_moment(case$x, case$y) - expected) <= 1e-10 * mean(t)^4,
                label = deparse(case))
  }
})

test_that("one gap at either end of ten million values gives the fourth moment's closed form", {
  skip_if_quick()
  # T takes two values: whether the top value falls to x (probability p / N) or not
  p <- 3e6
  q <- 7e6
  share <- p / (p + q)
  high <- (p + q) / (p * q) * (1 - share)^2
  low <- (p + q) / (p * q) * share^2
  expected <- share * (1 - share) * (high - low)^4 * (share^3 + (1 - share)^3)
  x <- numeric(p)
  y <- c(numeric(q - 1), 1)
  expect_equal(fourth_moment(x, y), expected, tolerance = 1e-9)
  expect_equal(fourth_moment(-x, -y), expected, tolerance = 1e-9)
})

test_that("the fourth moment scales with the fourth power of the data", {
  set.seed(11)
  x <- rnorm(20)
  y <- rexp(25)
  m <- fourth_moment(x, y)
  scale <- function(x, y) call_pooled_sums(x, y)[["scale"]]
  # in the units of the rescaled pooled sample, which the p-value is computed from, at any scale
  for (s in c(2^-1000, 3, 1e300)) {
    expect_equal(call_fourth_moment(s * x, s * y),
                 call_fourth_moment(x, y) * (scale(x, y) * s / scale(s * x, s * y))^4,
                 tolerance = 1e-13)
  }
  expect_equal(fourth_moment(2 * x + 5, 2 * y + 5), 16 * m, tolerance = 1e-13)
})

test_that("the fourth moment over assignments agrees with enumeration of every assignment", {
  # below 8 pooled values the assignments are enumerated; ties, a sample of one value and
  # four samples
  cases <- list(
    list(c(1, 4), c(4, 6, 8)),
    list(c(0.3, 1.2), c(2.2, 5, 0.1), c(7, 7.5)),
    list(c(1, 2), c(2, 4), c(7, 7, 7, 11)),
    list(c(0, 3, 4), c(4, 9), c(10, 12, 12, 13)),
    list(1, c(2, 3), c(5, 6, 6, 6, 9)),
    list(c(2, 3), c(5, 8), c(8, 13, 21), c(21, 34, 55))
  )
  for (samples in cases) {
    t <- assignment_statistics(samples)
    expected <- mean((t - mean(t))^4)
    values <- unlist(samples)
    sizes <- lengths(samples)
    fourth <- call_k_sample_fourth(values, sizes) * call_k_sample_sums(values, sizes)[["scale"]]^4
    expect_true(abs(fourth - expected) <= 1e-10 * mean(t)^4, label = deparse(samples))
  }
})

# The four moments of a chi^2_v + S + G, G a gamma of shape k and scale theta.
law_moments <- function(a, k, theta, shift, v = 1) {
  k2 <- 2 * v * a^2 + k * theta^2
  c(mean = shift + v * a + k * theta, variance = k2, third = 8 * v * a^3 + 2 * k * theta^3,
    fourth = 48 * v * a^4 + 6 * k * theta^4 + 3 * k2^2)
}

# Its upper tail by numerical integration over the chi-squared term.
law_upper_tail <- function(t, a, k, theta, shift, v = 1) {
  r <- (t - shift) / a
  stats::pchisq(r, v, lower.tail = FALSE) + stats::integrate(function(w) {
    stats::dchisq(w, v) * stats::pgamma(t - shift - a * w, k, scale = theta, lower.tail = FALSE)
  }, 0, r, rel.tol = 1e-12)$value
}

test_that("the chi-squared-plus-gamma tail recovers a law from its four moments", {
  # a gamma shape below 1/2, near 1 and well above it, shifts of either sign, and 1 to 3
  # degrees of freedom (two to four samples)
  laws <- list(c(a = 0.1, k = 0.97, theta = 0.042, shift = 0.025, v = 1),
               c(a = 1, k = 0.3, theta = 1.5, shift = -0.2, v = 1),
               c(a = 0.5, k = 4, theta = 0.2, shift = 1, v = 1),
               c(a = 0.1, k = 2, theta = 0.05, shift = 0.03, v = 2),
               c(a = 0.2, k = 0.6, theta = 0.3, shift = -0.1, v = 3))
  for (law in laws) {
    m <- law_moments(law[["a"]], law[["k"]], law[["theta"]], law[["shift"]], law[["v"]])
    for (t in m[["mean"]] + c(0, 2, 5, 12) * sqrt(m[["variance"]])) {
      expected <- law_upper_tail(t, law[["a"]], law[["k"]], law[["theta"]], law[["shift"]],
                                 law[["v"]])
      expect_equal(call_chisq_gamma_tail(t, m[["mean"]], m[["variance"]], m[["third"]],
                                         m[["fourth"]], law[["v"]]), expected, tolerance = 1e-8,
                   label = paste(c(law, t), collapse = " "))
    }
    # below the lowest value of the law
    expect_identical(call_chisq_gamma_tail(law[["shift"]] - 1, m[["mean"]], m[["variance"]],
                                           m[["third"]], m[["fourth"]], law[["v"]]), 1)
  }
})

test_that("the chi-squared-plus-gamma tail and its log agree with integration where the test fits the law", {
  # moments over splits and assignments of data sets, at T from below the mean to far into the
  # log tail
  set.seed(17)
  two <- list(list(rnorm(30), rnorm(30)), list(rexp(300), rexp(300)),
              list(round(rnorm(40)), round(rnorm(25))), list(runif(1000), runif(100)),
              list(rlnorm(12, sdlog = 2), rlnorm(20, sdlog = 2)))
  sums <- lapply(two, function(s) {
    pass <- pooled_pass(s[[1]], s[[2]])
    c(pass$permutation, fourth = split_fourth_moment(s[[1]], s[[2]]), v = 1)
  })
  many <- list(lapply(1:3, function(i) rnorm(20)), lapply(1:50, function(i) rexp(10)),
               lapply(1:400, function(i) rnorm(5)))
  sums <- c(sums, lapply(many, function(samples) {
    values <- unlist(samples)
    pass <- k_sample_pass(values, lengths(samples))
    c(pass$permutation, fourth = k_sample_fourth_moment(values, lengths(samples)),
      v = length(samples) - 1)
  }))
  fitted <- 0
  for (m in sums) {
    fitted <- fitted + !is.null(chisq_gamma_fit(m[["mean"]], m[["variance"]], m[["third"]],
                                                m[["fourth"]], m[["v"]]))
    for (z in c(-0.5, 0, 1, 3, 10, 40, 300, 3000)) {
      t <- m[["mean"]] + z * sqrt(m[["variance"]])
      errors <- chisq_gamma_tail_errors(t, m[["mean"]], m[["variance"]], m[["third"]],
                                        m[["fourth"]], m[["v"]])
      expect_true(is.na(errors[["p"]]) || all(errors <= 1e-10),
                  label = paste(c(round(m, 6), z, signif(errors, 3)), collapse = " "))
    }
  }
  expect_gte(fitted, 6)
})

test_that("the chi-squared-plus-gamma tail and its log agree with integration over the parameters", {
  # seeded laws: one to 999 degrees of freedom, gamma shapes from 0.1 to 600, gamma scales from
  # 1.2 % of the chi-squared term's (many terms of the series) to all of it (one term), the tail
  # from just above the shift (t near the lowest value) to beyond 1e-10000
  set.seed(23)
  degrees <- c(1, 1, 1, 2, 3, 4, 9, 99, 999)
  laws <- 0
  for (i in 1:40) {
    v <- degrees[[(i - 1) %% length(degrees) + 1]]
    a <- exp(stats::runif(1, log(1e-4), 0))
    k <- exp(stats::runif(1, log(0.1), log(600)))
    theta <- 2 * a * exp(stats::runif(1, log(0.012), 0))
    shift <- stats::runif(1, -0.5, 0.5) * a
    m <- law_moments(a, k, theta, shift, v)
    law <- chisq_gamma_fit(m[["mean"]], m[["variance"]], m[["third"]], m[["fourth"]], v)
    if (is.null(law)) next
    laws <- laws + 1
    for (x in c(1e-9, 0.01, 0.3, 3, 30, 300, 3000, 3e4)) {
      t <- law[["shift"]] + x * law[["theta"]]
      errors <- chisq_gamma_tail_errors(t, m[["mean"]], m[["variance"]], m[["third"]],
                                        m[["fourth"]], v)
      expect_true(all(errors <= 1e-10),
                  label = paste(c(signif(law, 4), x, signif(errors, 3)), collapse = " "))
    }
  }
  expect_gte(laws, 30)
})

test_that("with two exponential terms the tail is the closed form, to beyond 1e-40000", {
  # a chi^2_2 is an exponential of mean 2a; with a gamma of shape 1 the law is the sum of two
  # exponentials, P(sum > e) = (l2 e^(-l1 e) - l1 e^(-l2 e)) / (l2 - l1)
  laws <- list(c(a = 0.1, theta = 0.05, shift = 0.02), c(a = 1, theta = 1.9, shift = -0.3),
               c(a = 0.2, theta = 0.03, shift = 0))
  for (law in laws) {
    m <- law_moments(law[["a"]], 1, law[["theta"]], law[["shift"]], 2)
    l1 <- 1 / (2 * law[["a"]])
    l2 <- 1 / law[["theta"]]
    for (e in c(1e-6, 0.1, 1, 10, 100, 1e3, 1e4) * 2 * law[["a"]]) {
      log_p <- -l1 * e + log(l2 - l1 * exp(-(l2 - l1) * e)) - log(l2 - l1)
      t <- law[["shift"]] + e
      args <- list(t, m[["mean"]], m[["variance"]], m[["third"]], m[["fourth"]], 2)
      label <- paste(c(law, e), collapse = " ")
      computed <- do.call(.Call, c("_Sorvane_ChisqGammaLogUpperTail", args, PACKAGE = "Sorvane"))
      # relative where the log is large, absolute where the tail is near 1
      expect_lte(abs(computed - log_p), 1e-12 * max(1, abs(log_p)), label = label)
      if (log_p > log(1e-300)) {
        expect_equal(do.call(call_chisq_gamma_tail, args), exp(log_p), tolerance = 1e-12,
                     label = label)
      }
    }
  }
})

test_that("the chi-squared-plus-gamma tail is a probability, and 1 at and below the shift", {
  m <- law_moments(0.1, 0.5, 0.05, 0.02)
  tail <- function(t) {
    c(p = call_chisq_gamma_tail(t, m[["mean"]], m[["variance"]], m[["third"]], m[["fourth"]]),
      log_p = .Call("_Sorvane_ChisqGammaLogUpperTail", t, m[["mean"]], m[["variance"]],
                    m[["third"]], m[["fourth"]], 1, PACKAGE = "Sorvane"))
  }
  law <- chisq_gamma_fit(m[["mean"]], m[["variance"]], m[["third"]], m[["fourth"]])
  expect_identical(tail(law[["shift"]]), c(p = 1, log_p = 0))
  expect_identical(tail(law[["shift"]] - 1), c(p = 1, log_p = 0))
  # it falls from 1 without a step: nothing is lost at the lowest value
  t <- law[["shift"]] + c(1e-300, 1e-12, 1e-6, 1e-3, 0.1, 1, 10, 1e3)
  tails <- vapply(t, tail, c(p = 0, log_p = 0))
  expect_true(all(tails["p", ] <= 1 & tails["log_p", ] <= 0))
  expect_true(all(diff(tails["p", ]) <= 0) && all(diff(tails["log_p", ]) < 0))
  expect_gt(tails["p", 1], 1 - 1e-12)
  expect_true(all(is.finite(tails["log_p", ])))
})

test_that("the chi-squared-plus-gamma tail is NA where no such law has the moments", {
  k2 <- 0.02
  k3 <- 0.008
  gamma_line <- 1.5 * k3^2 / k2  # the fourth cumulant of the gamma with these moments
  cases <- list(
    c(0.2, 0.1, k2, k3, 3 * k2^2 + 0.9 * gamma_line),  # light tails, as in small samples
    c(0.2, 0.1, k2, -k3, 3 * k2^2 + 2 * gamma_line),   # skewed to the left
    c(0.2, 0.1, 0, 0, 0),
    c(0.2, 0.1, k2, k3, NaN),
    c(NaN, 0.1, k2, k3, 3 * k2^2 + 2 * gamma_line)
  )
  for (case in cases) {
    expect_identical(do.call(call_chisq_gamma_tail, as.list(case)), NA_real_,
                     label = deparse(case))
  }
})

test_that("with the moments of the Cramer-von Mises limit the tail meets its quantiles", {
  # The limit of T for continuous data on the scale of their distribution function is
  # sum_j chi^2_1 / (j pi)^2, with cumulants 2^(n - 1) (n - 1)! zeta(2n) / pi^(2n); its upper
  # 10, 5 and 1 % points are 0.34730, 0.46136 and 0.74346 (Anderson and Darling, 1952).
  k2 <- 1 / 45
  k3 <- 8 / 945
  k4 <- 48 / 9450
  quantiles <- c(0.34730, 0.46136, 0.74346)
  levels <- c(0.10, 0.05, 0.01)
  tails <- vapply(quantiles, call_chisq_gamma_tail, 0, mean = 1 / 6, variance = k2, third = k3,
                  fourth = k4 + 3 * k2^2)
  expect_true(all(abs(tails - levels) <= c(2e-4, 1e-4, 2e-5)))
  # the three-moment gamma puts 0.3 percentage points too much above the 10 % point
  gamma <- vapply(quantiles, pearson3_upper_tail, 0, mu = 1 / 6, variance = k2, third = k3)
  expect_true(gamma[[1]] - levels[[1]] > 0.0025)
})

test_that("\"auto\" refines the gamma p-value where a chi-squared term fits", {
  set.seed(4)
  x <- rnorm(30)
  y <- rnorm(30, 0.3)
  auto <- teststat_test(x, y)
  expect_match(auto$method, "gamma approximation with a chi-squared term, four moments",
               fixed = TRUE)
  m <- teststat_null_moments(x, y)
  third <- m[["moment3"]] - 3 * m[["expectation"]] * m[["variance"]] - m[["expectation"]]^3
  expect_equal(auto$p.value,
               call_chisq_gamma_tail(auto$statistic[["T"]], m[["expectation"]], m[["variance"]],
                                     third, fourth_moment(x, y)), tolerance = 1e-10)
  # "gamma" keeps the three-moment approximation
  gamma <- teststat_test(x, y, method = "gamma")
  expect_match(gamma$method, "three-moment gamma", fixed = TRUE)
  expect_false(isTRUE(all.equal(gamma$p.value, auto$p.value)))
  # the p-value is the same at every scale
  for (s in c(1e-300, 1e300)) {
    expect_equal(teststat_test(s * x, s * y)$p.value, auto$p.value, tolerance = 1e-12)
  }
})

test_that("\"auto\" refines the k-sample gamma p-value with k - 1 degrees of freedom", {
  set.seed(8)
  samples <- list(rnorm(30), rnorm(30), rnorm(30, 0.3))
  auto <- teststat_test(samples)
  expect_match(auto$method, "gamma approximation with a chi-squared term, four moments",
               fixed = TRUE)
  values <- unlist(samples)
  sizes <- lengths(samples)
  sums <- call_k_sample_sums(values, sizes)
  expect_equal(auto$p.value,
               call_chisq_gamma_tail(sums[["statistic"]], sums[["mean"]], sums[["variance"]],
                                     sums[["third"]], call_k_sample_fourth(values, sizes), 2),
               tolerance = 1e-12)
  expect_match(teststat_test(samples, method = "gamma")$method, "three-moment gamma",
               fixed = TRUE)
})

test_that("where no chi-squared term fits, \"auto\" draws random splits unless they are costly or the gamma p-value is small", {
  # 12 + 13 values have too many splits to enumerate and, as small samples often do, tails
  # lighter than the gamma's
  set.seed(2)
  x <- rnorm(12)
  y <- rnorm(13)
  # moments describe T over splits, but no chi-squared term fits the fourth
  no_fit <- function(x, y) {
    sums <- pooled_pass(x, y)
    sums$top_share <= lumpy_share &&
      is.na(chisq_gamma_p_value(sums$statistic, sums$permutation, split_fourth_moment(x, y),
                                choose(length(x) + length(y), length(x))))
  }
  expect_true(no_fit(x, y))
  # random splits, drawn sequentially from the first (the p-value is large: they stop early)
  set.seed(3)
  auto <- teststat_test(x, y)
  set.seed(3)
  drawn <- auto_random_draws(x, y)
  expect_identical(auto$p.value, auto_random_p_value(drawn))
  expect_match(auto$method,
               sprintf("(%s random splits, drawn until 1000 had", format_count(drawn[[2]])),
               fixed = TRUE)
  expect_lt(drawn[[2]], 9999)
  # in the far tail the exact count of the tail finishes within its budget: the exact p-value
  expect_true(no_fit(x + 2, y))
  strong <- teststat_test(x + 2, y)
  expect_match(strong$method, "exact tail count over all 5,200,300 splits", fixed = TRUE)
  expect_identical(strong$p.value, tail_split_count(x + 2, y, 1e7)$count / choose(25, 12))
  expect_lt(strong$p.value, 1e-3)
  # nearer the body it runs out of budget, and random splits are drawn as before
  expect_false(tail_split_count(x, y, tail_count_budget)$finished)
  # random splits of more than 2^24 / 9999 pooled values cost too much, and the tail count runs
  # out of budget: 10 + 2000 values have few states, and the share over their paths is taken,
  # within 1 % of a long estimate over exchanges (0.698, relative SE 0.8 %), where the
  # three-moment gamma is conservative
  set.seed(3)
  x <- rexp(10)
  y <- rexp(2000)
  expect_true(no_fit(x, y))
  large <- teststat_test(x, y)
  expect_match(large$method, "share over the lattice paths", fixed = TRUE)
  expect_lt(abs(large$p.value / 0.698 - 1), 0.01)
  expect_gt(large$p.value, teststat_test(x, y, method = "gamma")$p.value)
  # with more states than a single test's share takes, the tail is estimated over exchanges from
  # the observed split, to a few per cent
  set.seed(6)
  x <- rexp(70) + 1 / 3
  y <- rexp(2000)
  expect_gt((length(x) + 1) * (length(y) + 1), auto_limit("test_path_states"))
  expect_true(no_fit(x, y))
  set.seed(1)
  beyond <- teststat_test(x, y)
  expect_match(beyond$method, "importance sampling over", fixed = TRUE)
  expect_lt(beyond$p.value.se / beyond$p.value, 0.1)
  # k samples follow the same rule: the share over the assignments' paths where random
  # assignments would be drawn, within 1 % of 99999 of them (p = 0.961, SE 0.0006)
  set.seed(1)
  samples <- lapply(c(8, 10, 12), rnorm)
  values <- unlist(samples)
  sums <- k_sample_pass(values, lengths(samples))
  expect_lte(sums$top_share, lumpy_share)
  expect_true(is.na(chisq_gamma_p_value(sums$statistic, sums$permutation,
                                        k_sample_fourth_moment(values, lengths(samples)),
                                        1e9, 2)))
  state <- .Random.seed
  auto <- teststat_test(samples)
  expect_identical(.Random.seed, state)
  expect_match(auto$method, "share over the lattice paths of all 3,784,770,539,550 assignments",
               fixed = TRUE)
  expect_identical(auto$p.value, k_sample_path_tail_share(values, lengths(samples), 32, 1e4)$share)
  expect_lt(abs(auto$p.value / 0.961 - 1), 0.01)
  # with fewer than 30 values the grid would smooth the atoms of T's law: random assignments
  set.seed(1)
  small <- lapply(c(6, 8, 9), rnorm)
  set.seed(3)
  auto <- teststat_test(small)
  set.seed(3)
  drawn <- auto_random_draws(small)
  expect_identical(auto$p.value, auto_random_p_value(drawn))
  expect_match(auto$method,
               sprintf("(%s random assignments, drawn until 1000", format_count(drawn[[2]])),
               fixed = TRUE)
})

test_that("the refined p-value is never below the share of the observed split", {
  m <- law_moments(0.1, 0.97, 0.042, 0.025)
  moments <- c(mean = m[["mean"]], variance = m[["variance"]], third = m[["third"]])
  expect_identical(chisq_gamma_p_value(50, moments, m[["fourth"]], 1e6), 1e-6)
  expect_identical(chisq_gamma_p_value(0.5, moments, m[["fourth"]], 1e6),
                   call_chisq_gamma_tail(0.5, m[["mean"]], m[["variance"]], m[["third"]],
                                         m[["fourth"]]))
  # every split has the same statistic: the gamma method's p = 1 is taken
  expect_identical(chisq_gamma_p_value(0.2, c(mean = 0.2, variance = 0, third = 0), 0, 10),
                   NA_real_)
})
