# Installs the peer tests that bench/run.R compares with (twosamples, matrixTests, energy) into
# the library given on the command line, from the repository set in R or else the first CRAN
# mirror R lists; the package itself does not depend on them.
lib <- commandArgs(trailingOnly = TRUE)[[1]]
peers <- c("twosamples", "matrixTests", "energy")
missing_peers <- peers[!vapply(peers, requireNamespace, logical(1), lib.loc = lib, quietly = TRUE)]
if (length(missing_peers)) {
  repos <- getOption("repos")
  if (is.na(repos["CRAN"]) || repos[["CRAN"]] == "@CRAN@") {
    repos["CRAN"] <- utils::getCRANmirrors(local.only = TRUE)$URL[[1]]
  }
  utils::install.packages(missing_peers, lib = lib, repos = repos, quiet = TRUE)
}
