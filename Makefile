# Thin wrappers over scripts/ and CMake.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
CHECK_DIR ?= build-check
PREFIX ?= /usr/local
SCAN_BENCH_PROJECTS ?= 500
AUDIT_BENCH_PROJECTS ?= 50
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Chosen when a recipe runs, after deps has installed ninja; a build folder
# keeps the generator it was first configured with.
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G "$$(command -v ninja >/dev/null 2>&1 && echo Ninja || echo 'Unix Makefiles')")

.PHONY: deps check-deps configure build run test install bench check format clean screenshots

deps:
	scripts/install-deps

# The build set and clang-format, which only the format check and format use.
check-deps:
	scripts/install-deps check

configure: deps
	cmake -S . -B $(BUILD_DIR) $(call generator,$(BUILD_DIR))

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/App/sorvane

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The program, its desktop entry and icon under $(PREFIX) (DESTDIR is honoured).
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: deps
	cmake -S . -B $(BENCH_DIR) $(call generator,$(BENCH_DIR)) -DCMAKE_BUILD_TYPE=Release -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	$(BENCH_DIR)/bench/sorvane-measure-bench $(BENCH_ARGS)
	$(BENCH_DIR)/bench/sorvane-scan-bench --generate $(SCAN_BENCH_PROJECTS)
	$(BENCH_DIR)/bench/sorvane-scan-bench --generate $(AUDIT_BENCH_PROJECTS) --audit
	$(BENCH_DIR)/bench/sorvane-model-bench
	$(BENCH_DIR)/bench/sorvane-results-bench
	$(BENCH_DIR)/bench/sorvane-json-bench

# PNGs of the window's surfaces, light and dark, from fixed data; not part of the tests.
screenshots: build
	QT_QPA_PLATFORM=offscreen LC_ALL=en_US.UTF-8 TZ=UTC $(BUILD_DIR)/tests/App/sorvane-screenshots docs/screenshots

# Every test again under AddressSanitizer and UBSan, then the format check.
check: check-deps
	cmake -S . -B $(CHECK_DIR) $(call generator,$(CHECK_DIR)) -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(CHECK_DIR) -j $(JOBS)
	cd $(CHECK_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

format: check-deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(CHECK_DIR)
