# Developer commands. Everything is installed into the project-local library .lib/ (git-ignored).
#   make demo      set up and print the three moments of a small example
#   make docs      regenerate man/ and NAMESPACE with roxygen2
#   make test      build, install and run the test suite
#   make test-builds  the suite again on builds with other compilers and flags
#   make bench     the benchmark suite: ratios against baselines, bench/results.md and a plot
#   make check     R CMD build and R CMD check --as-cran on the tarball
R       ?= R
RSCRIPT ?= Rscript
LIB     := $(CURDIR)/.lib
DEPS    := $(LIB)/deps
# Each build of the package gets its own library; R_LIBS puts it before the dependencies.
libs_for = $(LIB)/$(1):$(DEPS)

REQUIRED := Rcpp testthat
OPTIONAL := gmp

.PHONY: deps install docs demo test test-builds bench check clean
.PHONY: $(addprefix test-build-,native clang clang-native)

deps:
	@mkdir -p $(DEPS)
	@R_LIBS=$(DEPS) $(RSCRIPT) tools/install-deps.R --lib=$(DEPS) $(REQUIRED) --optional $(OPTIONAL)

# install-build NAME MAKEVARS: installs the package built with the given user Makevars.
define install-build
	@mkdir -p $(LIB)/$(1)
	@R_LIBS=$(call libs_for,$(1)) R_MAKEVARS_USER=$(2) $(R) CMD INSTALL --preclean --clean --no-multiarch \
	  --library=$(LIB)/$(1) . > $(LIB)/$(1).install.log 2>&1 \
	  || { cat $(LIB)/$(1).install.log; exit 1; }
endef

install: deps
	$(call install-build,default,/dev/null)

# roxygen2 reads the installed package, so that no debug build is left behind in src/.
docs: install
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) -e 'roxygen2::roxygenise(load_code = roxygen2::load_installed)'

demo: install
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) tools/demo.R

test: install
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) tools/run-tests.R

test-build-native: deps
	$(call install-build,native,$(CURDIR)/tools/native.mk)
	@R_LIBS=$(call libs_for,native) $(RSCRIPT) tools/run-tests.R

test-build-clang: deps
	$(call install-build,clang,$(CURDIR)/tools/clang.mk)
	@R_LIBS=$(call libs_for,clang) $(RSCRIPT) tools/run-tests.R

test-build-clang-native: deps
	@cat tools/clang.mk tools/native.mk > $(LIB)/clang-native.mk
	$(call install-build,clang-native,$(LIB)/clang-native.mk)
	@R_LIBS=$(call libs_for,clang-native) $(RSCRIPT) tools/run-tests.R

test-builds: test-build-native test-build-clang test-build-clang-native

# The PDF manual needs LaTeX, which is checked only where pdflatex is installed.
CHECK_FLAGS := --as-cran $(if $(shell command -v pdflatex),,--no-manual)

# On demand, never part of the tests: times the routines against the baselines in bench/.
bench: install
	@R_LIBS=$(call libs_for,default) $(RSCRIPT) bench/run.R

check: deps
	@bash tools/install-tools.sh tidy qpdf pandoc
	@R_LIBS=$(DEPS) $(RSCRIPT) tools/install-deps.R --lib=$(DEPS) knitr rmarkdown
	@rm -rf $(LIB)/check && mkdir -p $(LIB)/check
	cd $(LIB)/check && R_LIBS=$(DEPS) $(R) CMD build $(CURDIR)
	cd $(LIB)/check && R_LIBS=$(DEPS) _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_SYSTEM_CLOCK_=FALSE \
	  $(R) CMD check $(CHECK_FLAGS) Sorvane_*.tar.gz
	@grep -q '^Status: OK' $(LIB)/check/Sorvane.Rcheck/00check.log \
	  || { echo "R CMD check did not report Status: OK"; exit 1; }

clean:
	rm -rf $(LIB) src/*.o src/*.so
