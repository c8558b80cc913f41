# Entry points: `make run` and `make test` on a fresh Debian machine.
# Every target first makes sure the Debian packages it needs are present.

BUILD_DIR  ?= build
ASAN_DIR   ?= build-asan
FUZZ_DIR   ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 300

# libssl-dev: the SHA-256 of the configuration files in a run record.
# libcpp-httplib-dev: the HTTP server of the Browser interface.
DEB_PACKAGES = g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
               libxml2-dev libssl-dev libcpp-httplib-dev clang libclang-rt-dev python3
# The figures: zorvin-plot and docs/tournament_figure.py draw with matplotlib,
# and zorvin-plot takes the t quantiles of its confidence intervals from scipy.
PLOT_DEB_PACKAGES = python3-matplotlib python3-scipy
# Building the Debian package: dpkg-shlibdeps computes its dependencies, file
# finds the binaries to strip and to scan.
PACKAGE_DEB_PACKAGES = dpkg-dev file
# The viewer's pages are tested in a real browser: headless Chromium driven
# by Selenium; the page's reader of event logs also under node, headless.
VIEW_TEST_DEB_PACKAGES = chromium chromium-driver python3-selenium nodejs
# The results' pandas frames are tested with Debian's pandas; pip installs
# the Python side into a virtual environment made with python3-venv.
PYTHON_TEST_DEB_PACKAGES = python3-pandas python3-venv
# The Python side is type-checked by mypy and linted by flake8.
LINT_DEB_PACKAGES = python3-mypy python3-flake8
# The study tool's Slurm back end is tested against a private single-node
# cluster (tests/tools/slurm_cluster.sh), which starts these daemons but
# installs nothing itself.
SLURM_TEST_DEB_PACKAGES = munge slurmctld slurmd slurm-client
# `make format` formats the C++ sources, and a test checks them, with
# Debian's clang-format (version 14 on bookworm, which .clang-format is
# written for).
FORMAT_DEB_PACKAGES = clang-format
# The tests also draw figures, render the manual pages, check the package
# with lintian and open the viewer's pages.
TEST_DEB_PACKAGES = $(PACKAGE_DEB_PACKAGES) $(PLOT_DEB_PACKAGES) man-db lintian $(VIEW_TEST_DEB_PACKAGES) \
                    $(PYTHON_TEST_DEB_PACKAGES) $(LINT_DEB_PACKAGES) $(SLURM_TEST_DEB_PACKAGES) $(FORMAT_DEB_PACKAGES)

.PHONY: all deps deps-package deps-plot deps-test build run test test-asan fuzz fuzz-build fuzz-smoke bench plots \
        package docs format clean

all: build

deps-package:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) $(PACKAGE_DEB_PACKAGES)"

deps-plot:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) $(PLOT_DEB_PACKAGES)"

deps-test:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) $(TEST_DEB_PACKAGES)"

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing missing Debian packages:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages. Run as root:"; \
	    echo "  apt-get install -y --no-install-recommends$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD_DIR)/Makefile: CMakeLists.txt
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD_DIR)/Makefile
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	cd examples && ../$(BUILD_DIR)/zorvinsim -f zorvin.ini

test: deps-test build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory fuzz-smoke

# The unit tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=Debug -DZORVIN_SANITIZE=ON -DZORVIN_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ctest --output-on-failure -j $(JOBS) -E '^Cli'

fuzz-build: deps
	@if [ -f tests/fuzz/CMakeLists.txt ]; then \
	  CXX=clang++ cmake -S tests/fuzz -B $(FUZZ_DIR) && cmake --build $(FUZZ_DIR) -j $(JOBS); \
	fi

fuzz-smoke: fuzz-build
	@if [ -x $(FUZZ_DIR)/run_fuzzers.sh ]; then $(FUZZ_DIR)/run_fuzzers.sh 30; fi

fuzz: fuzz-build
	@if [ -x $(FUZZ_DIR)/run_fuzzers.sh ]; then $(FUZZ_DIR)/run_fuzzers.sh $(FUZZ_SECONDS); fi

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# A small study from the example base and its figure, as wide as a page: the
# study in $(PLOTS_DIR)/study, the figure in $(PLOTS_DIR)/prioritization-errors.png
# (the README shows it as docs/prioritization-errors.png).
PLOTS_DIR ?= $(BUILD_DIR)/plots
plots: deps-plot build
	rm -rf $(PLOTS_DIR)/study
	tools/zorvin-sweep examples/study.ini --zorvinsim $(BUILD_DIR)/zorvinsim \
	  --vary ZorvinNet.numNodes=5,10,20,30,40 --vary ZorvinNet.pError=0,0.05,0.2 \
	  --repeat 5 --local $(JOBS) --out $(PLOTS_DIR)/study
	tools/zorvin-plot study $(PLOTS_DIR)/study/study.csv \
	  --x ZorvinNet.numNodes --y "prioritization errors" --by ZorvinNet.pError \
	  --size page -o $(PLOTS_DIR)/prioritization-errors.png

# The Debian package $(BUILD_DIR)/zorvinsim_<version>_amd64.deb; install it
# with `apt install ./$(BUILD_DIR)/zorvinsim_<version>_amd64.deb`.
package: deps-package build
	cd $(BUILD_DIR) && cpack -G DEB

# The figure of docs/model.md, drawn from a run of the program just built,
# and the README's screenshots of the viewer and of the live page on the
# example configuration.
docs: deps-plot build
	/usr/bin/python3 docs/tournament_figure.py --zorvinsim $(BUILD_DIR)/zorvinsim -o docs/tournament.png
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(DEB_PACKAGES) $(VIEW_TEST_DEB_PACKAGES)"
	/usr/bin/python3 tests/tools/browser.py --zorvinsim $(BUILD_DIR)/zorvinsim -o docs/viewer.png
	/usr/bin/python3 tests/tools/live.py --zorvinsim $(BUILD_DIR)/zorvinsim -o docs/live.png

# Every tracked C++ source of kit, model, network, run, app, tests and bench
# formatted in place as .clang-format says (the test format_check fails
# until they are).
format:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(FORMAT_DEB_PACKAGES)"
	cmake -D SOURCE_DIR=$(CURDIR) -D MODE=fix -P cmake/Format.cmake

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
