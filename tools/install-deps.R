# Installs the R packages named on the command line that R cannot find yet: Debian's r-cran-*
# build where apt-get can be used (quick, with system libraries), else from CRAN into the
# project-local library given by --lib. Packages after --optional may fail to install.
args <- commandArgs(trailingOnly = TRUE)
lib <- sub("^--lib=", "", grep("^--lib=", args, value = TRUE))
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
  status <- system2("apt-get", c("install", "-y", "-qq", "--no-install-recommends", debs),
                    env = env, stdout = FALSE, stderr = FALSE)
  if (status != 0) {
    system2("apt-get", c("update", "-qq"), env = env, stdout = FALSE, stderr = FALSE)
    system2("apt-get", c("install", "-y", "-qq", "--no-install-recommends", debs),
            env = env, stdout = FALSE, stderr = FALSE)
  }
}

try_cran <- function(pkgs) {
  if (!length(pkgs)) return(invisible())
  dir.create(lib, recursive = TRUE, showWarnings = FALSE)
  utils::install.packages(pkgs, lib = lib, quiet = TRUE)
}

todo <- missing_pkgs(c(required, optional))
if (length(todo)) {
  message("Installing R packages: ", paste(todo, collapse = ", "))
  try_apt(todo)
  try_cran(missing_pkgs(todo))
}
still <- missing_pkgs(required)
if (length(still)) stop("Could not install: ", paste(still, collapse = ", "), call. = FALSE)
skipped <- missing_pkgs(optional)
if (length(skipped)) message("Not installed (tests that need them are skipped): ", paste(skipped, collapse = ", "))
