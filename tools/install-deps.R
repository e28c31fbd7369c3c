# Installs the R packages named on the command line that R cannot load yet: Debian's r-cran-*
# build where apt-get can be used (quick, with system libraries), else from CRAN into the
# library given by --lib (the user's library without it). Then loads each and stops, naming
# what failed, if one does not load. Packages after --optional may fail to install.
# Usage: Rscript tools/install-deps.R [--lib=DIR] PACKAGE... [--optional PACKAGE...]
args <- commandArgs(trailingOnly = TRUE)
lib <- sub("^--lib=", "", grep("^--lib=", args, value = TRUE))
if (!length(lib)) lib <- strsplit(Sys.getenv("R_LIBS_USER"), .Platform$path.sep)[[1]][[1]]
lib <- path.expand(lib)
args <- grep("^--lib=", args, value = TRUE, invert = TRUE)
optional_at <- match("--optional", args, nomatch = length(args) + 1)
required <- args[seq_len(optional_at - 1)]
optional <- args[-seq_len(optional_at)]

missing_pkgs <- function(pkgs) pkgs[!vapply(pkgs, requireNamespace, logical(1), quietly = TRUE)]

try_apt <- function(pkgs) {
  if (!length(pkgs) || Sys.which("apt-get") == "" || !identical(unname(Sys.info()[["effective_user"]]), "root")) {
    return(invisible())
  }
  debs <- paste0("r-cran-", tolower(pkgs))
  env <- "DEBIAN_FRONTEND=noninteractive"
  # waits for another apt-get that holds the lock (CI's steps run at once)
  apt <- function(...) {
    system2("apt-get", c("-o", "DPkg::Lock::Timeout=300", ...), env = env, stdout = FALSE, stderr = FALSE)
  }
  if (apt("install", "-y", "-qq", "--no-install-recommends", debs) != 0) {
    apt("update", "-qq")
    apt("install", "-y", "-qq", "--no-install-recommends", debs)
  }
}

# The repository set in R, else the first of the CRAN mirrors that R lists itself.
cran_repos <- function() {
  repos <- getOption("repos")
  if (is.na(repos["CRAN"]) || repos[["CRAN"]] == "@CRAN@") {
    repos["CRAN"] <- utils::getCRANmirrors(local.only = TRUE)$URL[[1]]
  }
  repos
}

try_cran <- function(pkgs) {
  if (!length(pkgs)) return(invisible())
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  # a library made just now is not on R's search path yet
  .libPaths(c(lib, .libPaths()))
  # a failure (no repository reached, say) is reported below with what does not load
  tryCatch(utils::install.packages(pkgs, lib = lib, repos = cran_repos(), quiet = TRUE),
           error = function(e) message("install.packages() failed: ", conditionMessage(e)))
}

# What a package built from CRAN needs beyond R, where it is known to fail without it.
system_needs <- c(
  rmarkdown = "pandoc, and the system library libuv for its dependency fs (Debian: libuv1-dev)",
  gmp = "the GMP library (Debian: libgmp-dev)"
)

todo <- missing_pkgs(c(required, optional))
if (length(todo)) {
  message("Installing R packages: ", paste(todo, collapse = ", "))
  try_apt(todo)
  try_cran(missing_pkgs(todo))
}
still <- missing_pkgs(required)
if (length(still)) {
  needs <- system_needs[intersect(still, names(system_needs))]
  stop("Could not install or load: ", paste(still, collapse = ", "), ".",
       if (length(needs)) paste0(" From CRAN, ", paste(names(needs), "needs", needs, collapse = "; "), "."),
       call. = FALSE)
}
skipped <- missing_pkgs(optional)
if (length(skipped)) message("Not installed (tests that need them are skipped): ", paste(skipped, collapse = ", "))
