# Shared by the simulation scripts: a result table is printed and stored in tools/results/ as
# markdown, from which tools/write-tables.R fills the vignettes and the README.
write_result <- function(name, lines, dir = file.path("tools", "results")) {
  cat(lines, sep = "\n")
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  writeLines(lines, file.path(dir, paste0(name, ".md")))
  invisible(lines)
}
