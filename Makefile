# Thin wrappers over scripts/ and CMake.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
SCAN_BENCH_PROJECTS ?= 500
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")

.PHONY: deps configure build test bench clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) -G "$(GENERATOR)"

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCH_DIR) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/sorvane-measure-bench $(BENCH_ARGS)
	$(BENCH_DIR)/bench/sorvane-scan-bench --generate $(SCAN_BENCH_PROJECTS)

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
