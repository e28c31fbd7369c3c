# Whether R's log-gamma (lgammafn(), which R's lgamma() calls) can reach R's warnings for
# positive arguments, so that the compiled code may call it on any thread: run under gdb with a
# breakpoint on R's warning routines, which nmath's own warnings go through,
#   printf 'set breakpoint pending on\nbreak Rf_warning\nbreak Rf_warningcall\nrun\nquit\n' > /tmp/gdbcmds
#   R -d "gdb -batch -x /tmp/gdbcmds" --vanilla --slave -f tools/lgamma-warnings.R
# A stop at a breakpoint shows as "Breakpoint 1, ... Rf_warning"; gamma(1e-309), out of range,
# stops there, as a check that the breakpoints catch nmath's warnings.
x <- c(1 + (0:2e6) / 7, 10^seq(-300, 300, by = 0.01), 2^(0:1023), .Machine$double.xmax,
       5e-324, 1e-310, 0.5, 1e6 + 0.5)
invisible(lgamma(x))
cat(length(x), "positive arguments, from", min(x), "to", max(x), "\n")
