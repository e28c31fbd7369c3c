# The threads of the compiled passes: the one rule for options(sorvane.threads) lives in
# compiled code (src/threads.cpp), and every exported function that may reach a threaded pass
# asks it first, so that an invalid option is the package's error whatever the call would do.

# The number of threads the passes would use now; the package's error, from the user's `call`,
# where options(sorvane.threads) is not a whole number of at least 1 or NULL.
check_threads <- function(call) {
  threads <- tryCatch(.Call(`_Sorvane_PassThreads`),
                      error = function(cnd) sorvane_abort(conditionMessage(cnd), call))
  accepted_threads$option <- list(getOption("sorvane.threads"))
  threads
}

# The last value of options(sorvane.threads) that check_threads() accepted, so that the quick
# path of a small test need not ask again while the option stays as it was.
accepted_threads <- new.env(parent = emptyenv())

# Whether options(sorvane.threads) is unset or as check_threads() last accepted it.
threads_accepted <- function() {
  option <- getOption("sorvane.threads")
  is.null(option) || identical(list(option), accepted_threads$option)
}

.onLoad <- function(libname, pkgname) {
  # a worker forked from this process (parallel::mclapply()) runs its passes on one thread
  .Call(`_Sorvane_WatchForks`)
  read_method_registry(topenv())
  invisible()
}

.onUnload <- function(libpath) {
  # the threads of the passes run the package's code: they end before it could be unloaded
  .Call(`_Sorvane_StopThreads`)
  invisible()
}
