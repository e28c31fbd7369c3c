# Installs the newest CRAN release of the packages named on the command line into the library
# given by --lib, with those of their dependencies that R's other libraries hold in a version
# older than the release requires, or not at all. Run with that library first in R_LIBS, it
# then shadows the machine's copies of these packages and of nothing else.
# Usage: Rscript tools/install-newest.R --lib=DIR PACKAGE...
args <- commandArgs(trailingOnly = TRUE)
lib <- sub("^--lib=", "", grep("^--lib=", args, value = TRUE))
pkgs <- grep("^--lib=", args, value = TRUE, invert = TRUE)
if (length(lib) != 1 || !length(pkgs)) stop("Usage: Rscript tools/install-newest.R --lib=DIR PACKAGE...", call. = FALSE)
dir.create(lib, recursive = TRUE, showWarnings = FALSE)

# The repository set in R, else the first of the CRAN mirrors that R lists itself.
repos <- getOption("repos")
if (is.na(repos["CRAN"]) || repos[["CRAN"]] == "@CRAN@") {
  repos["CRAN"] <- utils::getCRANmirrors(local.only = TRUE)$URL[[1]]
}
db <- utils::available.packages(repos = repos)
unknown <- setdiff(pkgs, rownames(db))
if (length(unknown)) stop("Not on CRAN: ", paste(unknown, collapse = ", "), call. = FALSE)

# The hard requirements of a CRAN release: package name and least version (NA for any).
requirements <- function(pkg) {
  fields <- db[pkg, c("Depends", "Imports", "LinkingTo")]
  entries <- trimws(unlist(strsplit(fields[!is.na(fields)], ",")))
  entries <- entries[nzchar(entries)]
  name <- sub("^([[:alnum:].]+).*$", "\\1", entries)
  least <- ifelse(grepl(">=", entries), sub("^.*>=[[:space:]]*([^)[:space:]]+).*$", "\\1", entries), NA)
  data.frame(name = name, least = least, stringsAsFactors = FALSE)[name != "R", ]
}

installed <- utils::installed.packages(lib.loc = setdiff(.libPaths(), lib))[, "Version"]
satisfied <- function(name, least) {
  if (!name %in% names(installed)) return(FALSE)
  is.na(least) || package_version(installed[[name]]) >= package_version(least)
}

# Releases installed from CRAN bring their own requirements: repeat until none is left out.
todo <- pkgs
repeat {
  reqs <- do.call(rbind, lapply(todo, requirements))
  short <- unique(reqs$name[!reqs$name %in% todo & !mapply(satisfied, reqs$name, reqs$least)])
  if (!length(short)) break
  todo <- c(todo, short)
}

current <- utils::installed.packages(lib.loc = lib)[, "Version"]
stale <- todo[!todo %in% names(current) | is.na(current[todo]) |
                package_version(current[todo], strict = FALSE) < package_version(db[todo, "Version"])]
if (length(stale)) {
  message("Installing from CRAN into ", lib, ": ", paste(stale, collapse = ", "))
  utils::install.packages(stale, lib = lib, repos = repos, dependencies = FALSE, quiet = TRUE,
                          Ncpus = max(1L, parallel::detectCores(), na.rm = TRUE))
}
for (pkg in pkgs) {
  version <- tryCatch(as.character(packageVersion(pkg, lib.loc = lib)), error = function(e) NA)
  if (!identical(version, unname(db[pkg, "Version"]))) {
    stop(sprintf("%s %s could not be installed into %s.", pkg, db[pkg, "Version"], lib), call. = FALSE)
  }
}
