# The package's citation names it and its authors as they are written.

test_that("`citation(\"Sorvane\")` names the package and its developers", {
  text <- format(citation("Sorvane"), style = "text")
  expect_match(text, "The Sorvane developers (", fixed = TRUE)
  expect_no_match(text, "Developers S")
  expect_match(text, "Sorvane: Tests of Equal Distributions", fixed = TRUE)
  expect_match(text, sprintf("R package version %s", packageVersion("Sorvane")), fixed = TRUE)
})
