# Thin wrapper over CMake. `make demo` builds only the program and runs it on the bundled example
# (its files go to build/demo/, nothing tracked is written; it fetches nothing but missing Debian packages);
# `make test` builds everything else too and runs the whole test suite. JOBS=N sets the number of
# parallel compile jobs (default: every processor), e.g. `make test JOBS=4`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES = $(shell grep -v '^\#' .ci/packages.txt)

.PHONY: all deps viewer reference-readers build demo test bench sanitize format format-check clean

all: build

# Debian packages: installed with apt-get only when some are missing and we are root; otherwise
# the line to run is printed and the build goes on, since the libraries may come from elsewhere.
# Without dpkg nothing is checked. npm comes from Debian only when no npm is installed at all
# (Node.js from elsewhere brings its own).
deps:
	@command -v dpkg >/dev/null 2>&1 || exit 0; \
	missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	command -v npm >/dev/null 2>&1 || missing="$$missing npm"; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing build packages. Run:  sudo apt-get install -y$$missing"; \
	  fi; \
	fi

# The workflow page's 3D viewer (3Dmol.js, from the npm registry as package-lock.json pins it); a
# failure only means pages without 3D views, so the build goes on.
VIEWER = workflow/node_modules/3dmol/build/3Dmol-min.js

viewer: deps
	@[ -f $(VIEWER) ] || (cd workflow && npm ci --no-audit --no-fund) || \
	  echo "No 3D viewer for the workflow's page: run 'npm ci' in workflow/, or see README (Genome-wide)"

# The reference .hic reader of the tests (hic-straw, from the npm registry as
# tests/clients/hic/package-lock.json pins it); without it the .hic tests fail and say so.
REFERENCE_HIC = tests/clients/hic/node_modules/hic-straw/package.json

reference-readers: deps
	@[ -f $(REFERENCE_HIC) ] || (cd tests/clients/hic && npm ci --no-audit --no-fund) || \
	  echo "No reference .hic reader for the tests: run 'npm ci' in tests/clients/hic"

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: deps viewer reference-readers
	$(CONFIGURE) -DCHROMLAT_TESTS=ON -DCHROMLAT_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Configured without tests and benchmarks, so that neither GoogleTest nor Google Benchmark is needed.
demo: deps
	$(CONFIGURE) -DCHROMLAT_TESTS=OFF -DCHROMLAT_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target chromlat
	mkdir -p $(BUILD)/demo
	$(BUILD)/chromlat -i examples/example_matrix.txt -o $(BUILD)/demo/out.txt -seed 7 \
	  -pdb $(BUILD)/demo/out.pdb -report $(BUILD)/demo/out.json -png $(BUILD)/demo/out.png
	@echo "Coordinates written to $(BUILD)/demo/out.txt; structure in $(BUILD)/demo/out.pdb," \
	  "report in $(BUILD)/demo/out.json, picture in $(BUILD)/demo/out.png"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b; done

sanitize: deps reference-readers
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCHROMLAT_SANITIZE=ON -DCHROMLAT_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# Formatting follows .clang-format (package clang-format); CI runs format-check.
CXX_FILES = git ls-files '*.cpp' '*.h'

format:
	$(CXX_FILES) | xargs clang-format -i

format-check:
	$(CXX_FILES) | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) build-sanitize
