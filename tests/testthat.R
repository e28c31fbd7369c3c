library(testthat)
library(Sorvane)

test_check("Sorvane")
