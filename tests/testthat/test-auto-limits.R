# The table of the limits of "auto" and the registry of methods, which R and the tests read from
# compiled code instead of keeping copies.

test_that("the limits of `auto` form one table, each with its reason and its measurement", {
  limits <- .Call("_Sorvane_AutoLimits", PACKAGE = "Sorvane")
  expect_named(limits, c("name", "value", "reason", "measurement"))
  expect_false(anyDuplicated(limits$name) > 0)
  expect_true(all(is.finite(limits$value) & limits$value > 0))
  expect_true(all(nchar(limits$reason) > 10))
  expect_true(all(startsWith(limits$measurement, "tools/results/")))
  # the measurement each points to is written down, under the heading it names
  root <- testthat::test_path("..", "..")
  skip_if_not(dir.exists(file.path(root, "tools", "results")), "no tools/results here")
  for (i in seq_len(nrow(limits))) {
    parts <- strsplit(limits$measurement[[i]], "#", fixed = TRUE)[[1]]
    file <- file.path(root, parts[[1]])
    expect_true(file.exists(file), label = paste(limits$name[[i]], "points to", parts[[1]]))
    if (length(parts) == 2L && file.exists(file)) {
      anchors <- gsub(" ", "-", tolower(sub("^#+ ", "", grep("^#+ ", readLines(file), value = TRUE))))
      expect_true(parts[[2]] %in% anchors, label = paste(limits$name[[i]], "heading", parts[[2]]))
    }
  }
})

test_that("the methods taken come from one registry, by their codes", {
  registry <- .Call("_Sorvane_MethodRegistry", PACKAGE = "Sorvane")
  expect_identical(registry$asked, test_methods)
  expect_identical(registry$taken$code, seq_along(registry$taken$name))
  expect_identical(taken_methods, registry$taken$name)
  # every method a test may take has a name the rows' results show and a label in its string
  set.seed(94)
  x <- rnorm(30)
  cases <- list(
    exact = teststat_test(x[1:8], x[9:16]),
    tail = teststat_test(x + 5, rnorm(30)),
    permutation = teststat_test(x, rnorm(30), method = "permutation", B = 99),
    gamma = teststat_test(x, rnorm(30), method = "gamma"),
    "chisq-gamma" = teststat_test(x, rnorm(30))
  )
  for (name in names(cases)) {
    # the label with its counts and unit filled in
    pattern <- paste0("\\(", gsub("%s", ".+", taken_labels[[name]], fixed = TRUE), "\\)$")
    expect_match(cases[[name]]$method, pattern, label = name)
  }
})
