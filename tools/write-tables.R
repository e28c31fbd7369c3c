# Fills the measured tables into the documents that show them, so that the vignettes and the
# README cannot drift from what the scripts measured. A region
#   <!-- generated: NAME -->
#   ...
#   <!-- end generated: NAME -->
# gets the contents of tools/results/NAME.md (written by the simulation and benchmark scripts
# through tools/results.R). Run from the package's root:
#   Rscript tools/write-tables.R           rewrite the regions
#   Rscript tools/write-tables.R --check   fail, naming the region, where one is out of date
args <- commandArgs(trailingOnly = TRUE)
check <- "--check" %in% args
results <- file.path("tools", "results")
documents <- c(Sys.glob(file.path("vignettes", "*.Rmd")), "README.md")

fill_regions <- function(lines, document) {
  opening <- grep("^<!-- generated: [A-Za-z0-9_-]+ -->$", lines)
  for (start in rev(opening)) {
    name <- sub("^<!-- generated: ([A-Za-z0-9_-]+) -->$", "\\1", lines[[start]])
    close <- which(lines == sprintf("<!-- end generated: %s -->", name))
    close <- close[close > start]
    if (!length(close)) stop(sprintf("%s: the region %s has no end marker", document, name))
    source_file <- file.path(results, paste0(name, ".md"))
    if (!file.exists(source_file)) stop(sprintf("%s: no results %s for its region", document, source_file))
    body <- readLines(source_file)
    lines <- c(lines[seq_len(start)], body, lines[close[[1]]:length(lines)])
  }
  lines
}

stale <- character()
for (document in documents) {
  old <- readLines(document)
  new <- fill_regions(old, document)
  if (identical(old, new)) next
  if (check) {
    stale <- c(stale, document)
  } else {
    writeLines(new, document)
    cat("updated", document, "\n")
  }
}
if (length(stale)) {
  stop(sprintf("out of date with tools/results (run Rscript tools/write-tables.R): %s",
               paste(stale, collapse = ", ")), call. = FALSE)
}
