# pairwise_teststat_test(): every pair of groups, p-values adjusted as pairwise.wilcox.test()'s.

test_that("`pairwise_teststat_test()` adjusts the pairs' p-values as pairwise.wilcox.test() does", {
  x <- chickwts$weight
  g <- chickwts$feed
  for (adjust in c("holm", "bonferroni", "BH", "none")) {
    r <- pairwise_teststat_test(x, g, p.adjust.method = adjust, method = "gamma")
    expect_s3_class(r, "pairwise.htest")
    expect_identical(r$p.adjust.method, adjust)
    expect_identical(dimnames(r$p.value), list(levels(g)[-1], levels(g)[-6]))
    pairs <- which(lower.tri(r$p.value, diag = TRUE), arr.ind = TRUE)
    raw <- apply(pairs, 1, function(ij) {
      teststat_test(x[g == levels(g)[ij[[1]] + 1]], x[g == levels(g)[ij[[2]]]],
                    method = "gamma")$p.value
    })
    expect_equal(r$p.value[pairs], p.adjust(raw, adjust))
    expect_true(all(is.na(r$p.value[upper.tri(r$p.value)])))
  }
  expect_identical(pairwise_teststat_test(x, g)$data.name, "x and g")
  expect_output(print(pairwise_teststat_test(x, g, method = "gamma")),
                "integrated squared ECDF difference tests")
})

test_that("`pairwise_teststat_test()` takes the default method and is reproducible with set.seed()", {
  set.seed(15)
  # outliers make "auto" draw random splits in some pairs
  x <- c(rnorm(20), rnorm(20, 1), rexp(20)^3)
  g <- rep(c("a", "b", "c"), each = 20)
  set.seed(16)
  first <- pairwise_teststat_test(x, g)
  set.seed(16)
  expect_identical(pairwise_teststat_test(x, g)$p.value, first$p.value)
  set.seed(16)
  expect_identical(first$p.value[["b", "a"]],
                   p.adjust(c(teststat_test(x[g == "a"], x[g == "b"])$p.value,
                              teststat_test(x[g == "a"], x[g == "c"])$p.value,
                              teststat_test(x[g == "b"], x[g == "c"])$p.value), "holm")[[1]])
  # missing groups and empty levels are dropped
  g2 <- factor(g, levels = c("a", "b", "c", "d"))
  g2[1:3] <- NA
  r <- pairwise_teststat_test(x, g2, method = "gamma")
  expect_identical(rownames(r$p.value), c("b", "c"))
  expect_identical(r$p.value[["b", "a"]], min(1, 3 * teststat_test(x[4:20], x[21:40],
                                                                    method = "gamma")$p.value,
                                              max(r$p.value, na.rm = TRUE)))
})

test_that("`pairwise_teststat_test()` refuses what it cannot test, naming the user's call", {
  x <- c(1, 5, 2, 8, 3, 9)
  g <- c("a", "a", "b", "b", "c", "c")
  expect_error_snapshots({
    pairwise_teststat_test(letters, g)
    pairwise_teststat_test(x, g[1:4])
    pairwise_teststat_test(x, rep("a", 6))
    pairwise_teststat_test(x, g, p.adjust.method = "hol")
    pairwise_teststat_test(x, g, alternative = "less")
    pairwise_teststat_test(c(x[-1], NA), g)
  })
  cnd <- expect_error(pairwise_teststat_test(x, g, method = "exac"), class = "sorvane_error_argument")
  expect_identical(conditionCall(cnd), quote(pairwise_teststat_test(x, g, method = "exac")))
})
