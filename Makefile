# Developer commands. Everything is installed into the project-local library .lib/ (git-ignored).
#   make demo      set up and print the three moments of a small example
#   make docs      regenerate man/ and NAMESPACE with roxygen2
#   make test      build, install and run the test suite
#   make test-builds  the flag-sensitive tests on builds with other compilers and flags
#   make test-testthat-current  the suite again with the newest testthat from CRAN
#   make sanitize  the suite under AddressSanitizer and UndefinedBehaviorSanitizer
#   make valgrind  the routines' tests under valgrind
#   make bench     the benchmark suite: ratios against baselines, bench/results.md and a plot
#   make check     R CMD build and R CMD check --as-cran on the tarball
#   make kernels   derive the generated kernels again with the pinned sympy (kernels-check: and
#                  fail unless they are the committed files byte for byte)
SHELL   := /bin/bash
R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.lib
DEPS    := $(LIB)/deps
# Each build of the package gets its own library; R_LIBS puts it before the dependencies.
libs_for = $(LIB)/$(1):$(DEPS)

REQUIRED := Rcpp testthat
OPTIONAL := gmp

.PHONY: deps install docs demo test test-builds test-testthat-current sanitize valgrind bench check clean
.PHONY: kernels kernels-check kernels-python $(addprefix kernel-,null-cpp null-r fourth one-sample)
.PHONY: $(addprefix test-build-,native clang clang-native)

deps:
	@mkdir -p $(DEPS)
	@R_LIBS=$(DEPS) $(RSCRIPT) tools/install-deps.R --lib=$(DEPS) $(REQUIRED) --optional $(OPTIONAL)

# The units compile in parallel: on the job slots of a make run with -jN (its jobserver, which
# builds that run at the same time share; hence the + of the recipe lines, which make -n runs
# too), else on every core (INSTALL_JOBS). R CMD INSTALL passes MAKEFLAGS on to the make that
# compiles.
INSTALL_JOBS ?= $(shell nproc 2>/dev/null || echo 2)
parallel_compile = $(if $(findstring --jobserver,$(MAKEFLAGS)),,MAKEFLAGS=-j$(INSTALL_JOBS))

# install-build NAME MAKEVARS [FLAGS]: installs the package built with the given user Makevars.
# R CMD INSTALL compiles in the package's src/: each build compiles in a copy of the sources of
# its own, so that builds can run at the same time.
define install-build
	@echo "Building Sorvane ($(1) build) into $(LIB)/$(1)..."
	@rm -rf $(LIB)/$(1).src && mkdir -p $(LIB)/$(1) $(LIB)/$(1).src
	@tar -c --exclude=./.lib --exclude=./.git --exclude='./*.rds' --exclude='./*.tar.gz' \
	  --exclude='*.o' --exclude='*.o.tmp' --exclude='*.so' . | tar -x -C $(LIB)/$(1).src
	+@$(parallel_compile) R_LIBS=$(call libs_for,$(1)) R_MAKEVARS_USER=$(2) \
	  $(R) CMD INSTALL --preclean --clean --no-multiarch $(3) \
	  --library=$(LIB)/$(1) $(LIB)/$(1).src > $(LIB)/$(1).install.log 2>&1 \
	  || { cat $(LIB)/$(1).install.log; exit 1; }
	@rm -rf $(LIB)/$(1).src
endef

# The default build is rebuilt only when the package's sources have changed since it was made.
PKG_SOURCES := DESCRIPTION NAMESPACE $(wildcard R/*.R src/*.cpp src/*.h src/Makevars* inst/*)

install: deps $(LIB)/default.stamp

$(LIB)/default.stamp: $(PKG_SOURCES)
	$(call install-build,default,/dev/null)
	@touch $@

# roxygen2 reads the installed package, so that no debug build is left behind in src/.
docs: install
	@R_LIBS=$(DEPS) $(RSCRIPT) tools/install-deps.R --lib=$(DEPS) roxygen2
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'

demo: install
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) tools/demo.R

test: install
	@bash tools/check-sources.sh
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) tools/run-tests.R

# The newest testthat from CRAN (and what of its dependencies the machine holds too old) in a
# library of its own, ahead of the machine's, so that the suite is known to pass with both.
TESTTHAT_CURRENT := $(LIB)/testthat-current
test-testthat-current: install
	@R_LIBS=$(DEPS) $(RSCRIPT) tools/install-newest.R --lib=$(TESTTHAT_CURRENT) testthat
	@R_LIBS=$(TESTTHAT_CURRENT):$(call libs_for,default) $(RSCRIPT) -e 'cat("testthat", format(packageVersion("testthat")), "\n")'
	@R_LIBS=$(TESTTHAT_CURRENT):$(call libs_for,default) $(RSCRIPT) tools/run-tests.R

# The builds with other compilers and flags run the tests whose outcome depends on how the
# compiled code is compiled (the whole suite runs on the default and the sanitizer builds):
# - results defined to the last bit, or compared bit for bit with R versions, exact arithmetic,
#   enumeration or another compiled path, which optimisation levels, -march=native and
#   contraction would change unless strict_fp.h holds: expectation, variance, moment3, fast,
#   pooled-pass, exact-splits, random-splits, chisq-gamma, k-samples, rows, rows-groups (the
#   k-sample rows against the single k-sample test), teststat_test,
#   teststat_null_moments, tail-count (sums compared with the enumeration's to the bit),
#   sampler (the generator's integer arithmetic), and missing-values for the NaN the
#   arithmetic returns;
# - what depends on the order in which clang++ evaluates call arguments: which argument is
#   converted first and what a failing call leaves behind (entry-points, fuzz), and objects
#   left unprotected while another is allocated (gctorture).
# The others test R code (argument checks, the formula and class methods, wrappers that pass
# a routine's value on) or polling for interrupts, none of which a compiler flag changes.
FLAG_TESTS := expectation variance moment3 fast pooled-pass exact-splits random-splits chisq-gamma \
  k-samples rows rows-groups teststat_test teststat_null_moments missing-values entry-points fuzz gctorture \
  sampler tail-count k-sample-tail-count exchange-sampling sequential-splits threads
empty :=
flag_tests_filter := ^($(subst $(empty) $(empty),|,$(strip $(FLAG_TESTS))))$$
# a renamed test file would otherwise drop out of these builds unnoticed
flag_tests_missing := $(filter-out $(patsubst tests/testthat/test-%.R,%,$(wildcard tests/testthat/test-*.R)),$(FLAG_TESTS))
.PHONY: flag-tests
flag-tests:
	@$(if $(flag_tests_missing),echo "FLAG_TESTS names no test file: $(flag_tests_missing)"; exit 1,:)

test-build-native: deps flag-tests
	$(call install-build,native,$(CURDIR)/tools/native.mk)
	@R_LIBS=$(call libs_for,native) $(RSCRIPT) tools/run-tests.R '$(flag_tests_filter)'

test-build-clang: deps flag-tests
	$(call install-build,clang,$(CURDIR)/tools/clang.mk)
	@R_LIBS=$(call libs_for,clang) $(RSCRIPT) tools/run-tests.R '$(flag_tests_filter)'

test-build-clang-native: deps flag-tests
	@cat tools/clang.mk tools/native.mk > $(LIB)/clang-native.mk
	$(call install-build,clang-native,$(LIB)/clang-native.mk)
	@R_LIBS=$(call libs_for,clang-native) $(RSCRIPT) tools/run-tests.R '$(flag_tests_filter)'

# make -j -O test-builds builds and tests the three at once, each one's output printed whole.
test-builds: test-build-native test-build-clang test-build-clang-native

# The PDF manual needs LaTeX, which is checked only where pdflatex is installed.
CHECK_FLAGS := --as-cran $(if $(shell command -v pdflatex),,--no-manual)
# The shared object is about 11 MB with the debugging information of R's default -g (under 1 MB
# without), which the size check reports from 5 MB on; installing it stripped would hide the
# symbols that the check of its routine registration reads.
CHECK_SIZE_MB := 20

# The whole suite on a build with AddressSanitizer and UndefinedBehaviorSanitizer; any report
# fails the run (the sanitizers stop the process, and the log is searched as well).
# SANITIZE_TESTS='^(fuzz|entry-points)$$' runs only the test files it matches.
SANITIZE_TESTS ?=
sanitize: deps
	$(call install-build,sanitize,$(CURDIR)/tools/sanitize.mk,--no-test-load)
	@set -o pipefail; R_LIBS=$(call libs_for,sanitize) LD_PRELOAD=$$(g++ -print-file-name=libasan.so) \
	  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(RSCRIPT) tools/run-tests.R $(if $(SANITIZE_TESTS),'$(SANITIZE_TESTS)') 2>&1 | tee $(LIB)/sanitize.log
	@! grep -E -q 'runtime error|AddressSanitizer' $(LIB)/sanitize.log || { echo "sanitizer reports in $(LIB)/sanitize.log"; exit 1; }

# The tests of the routines under valgrind's memcheck, their long loops cut short: one R under
# valgrind per test file, so that make -j valgrind runs them at once.
VALGRIND_TESTS := expectation variance moment3 entry-points gctorture pooled-pass exact-splits random-splits \
  sampler tail-count k-sample-tail-count exchange-sampling
VALGRIND_LOGS := $(LIB)/valgrind
.PHONY: $(addprefix valgrind-,$(VALGRIND_TESTS))
valgrind: $(addprefix valgrind-,$(VALGRIND_TESTS))
	@cat $(VALGRIND_LOGS)/*.log | grep -E 'ERROR SUMMARY' | sed 's/^==[0-9]*== //' | sort | uniq -c

$(addprefix valgrind-,$(VALGRIND_TESTS)): valgrind-%: install
	@command -v valgrind >/dev/null || { echo "valgrind is not installed"; exit 1; }
	@mkdir -p $(VALGRIND_LOGS) && rm -f $(VALGRIND_LOGS)/$*.*.log
	@echo "valgrind: test-$*.R"
	@set -o pipefail; R_LIBS=$(call libs_for,default) SORVANE_QUICK_TESTS=true \
	  $(R) -d "valgrind --tool=memcheck --error-exitcode=1 --log-file=$(VALGRIND_LOGS)/$*.%p.log" \
	  --vanilla --slave -f tools/run-tests.R --args '^$*$$'

# On demand, never part of the tests: times the routines against the baselines in bench/ and
# against peer tests. The peers (twosamples, matrixTests, energy) go into a library of the benchmark's
# own (from CRAN, never the system's library); the package does not depend on them.
BENCH_DEPS := $(LIB)/bench
bench: install
	@mkdir -p $(BENCH_DEPS)
	@# energy needs the gsl package, which CRAN does not serve at present: Debian's build
	@bash tools/install-tools.sh r-cran-gsl
	@R_LIBS=$(BENCH_DEPS):$(DEPS) $(RSCRIPT) bench/install-peers.R $(BENCH_DEPS)
	@R_LIBS=$(call libs_for,default):$(BENCH_DEPS) $(RSCRIPT) bench/k-samples.R
	@R_LIBS=$(call libs_for,default):$(BENCH_DEPS) $(RSCRIPT) bench/run.R
	@R_LIBS=$(call libs_for,default):$(BENCH_DEPS) $(RSCRIPT) bench/test-figure.R

check: deps
	@bash tools/install-tools.sh tidy qpdf pandoc r-cran-data.table
	@R_LIBS=$(DEPS) $(RSCRIPT) tools/install-deps.R --lib=$(DEPS) knitr rmarkdown
	@rm -rf $(LIB)/check && mkdir -p $(LIB)/check
# make -O does not hold back the output of the lines that share its job slots (+): they write
# it to a log, which the next line prints
	+@cd $(LIB)/check && $(parallel_compile) R_LIBS=$(DEPS) $(R) CMD build $(CURDIR) > build.log 2>&1 \
	  || { cat build.log; exit 1; }
	@cat $(LIB)/check/build.log
	+@cd $(LIB)/check && $(parallel_compile) R_LIBS=$(DEPS) _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=FALSE _R_CHECK_PKG_SIZES_THRESHOLD_=$(CHECK_SIZE_MB) \
	  $(R) CMD check $(CHECK_FLAGS) Sorvane_*.tar.gz > check.log 2>&1 || { cat check.log; exit 1; }
	@cat $(LIB)/check/check.log
	@grep -q '^Status: OK' $(LIB)/check/Sorvane.Rcheck/00check.log \
	  || { echo "R CMD check did not report Status: OK"; exit 1; }

# The kernels of the null moments are derived with sympy, at the versions that
# tools/kernels-requirements.txt pins: Debian's python3-sympy run by /usr/bin/python3, or another
# Python that has them (KERNELS_PYTHON=...). The three derivations take about 2, 1 and 1.5
# minutes (the last on 3 cores); make -j3 runs them at once. make kernels writes them into the
# sources, each file replaced only when its derivation has succeeded; make kernels-check writes
# them into .lib/kernels and fails unless they are the files in the sources byte for byte.
KERNELS_PYTHON ?= /usr/bin/python3
KERNEL_FILES := src/null_kernels.h R/null_kernels.R src/fourth_kernels.h R/one_sample_kernels.R
KERNELS_INTO := $(CURDIR)
kernels-check: KERNELS_INTO := $(LIB)/kernels

kernels-python:
	@[ "$(KERNELS_PYTHON)" != /usr/bin/python3 ] || bash tools/install-tools.sh python3 python3-sympy
	@$(KERNELS_PYTHON) tools/check-python-requirements.py tools/kernels-requirements.txt

# derive-kernel SCRIPT FILE [ARGS]
define derive-kernel
	@echo "Deriving $(2) with tools/$(1) $(3)"
	@mkdir -p $(dir $(KERNELS_INTO)/$(2))
	@PYTHONHASHSEED=0 $(KERNELS_PYTHON) tools/$(1) $(3) > $(KERNELS_INTO)/$(2).new \
	  && mv $(KERNELS_INTO)/$(2).new $(KERNELS_INTO)/$(2) || { rm -f $(KERNELS_INTO)/$(2).new; exit 1; }
endef

kernel-null-cpp: kernels-python
	$(call derive-kernel,derive-null-kernels.py,src/null_kernels.h,--cpp)
kernel-null-r: kernels-python
	$(call derive-kernel,derive-null-kernels.py,R/null_kernels.R)
kernel-fourth: kernels-python
	$(call derive-kernel,derive-fourth-kernels.py,src/fourth_kernels.h,--ksample)
kernel-one-sample: kernels-python
	$(call derive-kernel,derive-one-sample-kernels.py,R/one_sample_kernels.R)

kernels: kernel-null-cpp kernel-null-r kernel-fourth kernel-one-sample

kernels-check: kernel-null-cpp kernel-null-r kernel-fourth kernel-one-sample
	@status=0; for f in $(KERNEL_FILES); do \
	  cmp -s $$f $(KERNELS_INTO)/$$f || { echo "$$f differs from its derivation (diff $$f $(KERNELS_INTO)/$$f)"; status=1; }; \
	done; [ $$status = 0 ] && echo "The derived kernels are the files in the sources byte for byte."

clean:
	rm -rf $(LIB) src/*.o src/*.so
