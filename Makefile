# Short commands over CMake. `make test` and `make demo` install what is missing first.
BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all deps configure build test demo bench bench-ratios bench-ratios-windows install clean fuzz tsan soak windows test-windows thread-safety
FUZZ_SECONDS ?= 60

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

demo: build
	@scripts/demo.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# Ratio benchmarks against their bare limits, in alternating rounds (ROUNDS=3 by default).
bench-ratios:
	@scripts/bench-ratios.sh build-bench

# The same for the Windows build of the ratio programs, run under wine against bare loops under
# wine (the cross-built dependencies as for `make windows`, in $(WIN_BUILD)/deps).
bench-ratios-windows:
	@WINDOWS=1 WIN_DEPS=$(WIN_BUILD)/deps scripts/bench-ratios.sh build-windows-bench

install: build
	@cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

fuzz:
	@FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/fuzz.sh

tsan: deps
	@scripts/tsan.sh

# The library built with clang and its thread-safety analysis (-Wthread-safety), every finding and
# warning an error. Only the library: the tests and tools are not part of the analysis.
thread-safety:
	@scripts/install-deps.sh clang
	@cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 -DZV_THREAD_SAFETY=ON \
	    -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-clang -j $(JOBS) --target zvmdapi zv_all_static

SOAK_CYCLES ?= 100
soak: deps
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-asan --target mdapi_tests -j $(JOBS)
	@cd build-asan/tests && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 ZV_SOAK_CYCLES=$(SOAK_CYCLES) \
	    ./mdapi_tests --gtest_filter='SoakTest.*:BurstTest.*'

# The Windows build: cross-compiled with mingw-w64 into build-windows, the tests run under wine
# (a throw-away wine prefix inside the build folder). The first run cross-builds the dependencies
# into build-windows/deps.
WIN_BUILD ?= build-windows
windows:
	@JOBS=$(JOBS) scripts/install-deps-windows.sh $(WIN_BUILD)/deps
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	    -DZV_WIN_DEPS=$(abspath $(WIN_BUILD))/deps -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

test-windows: windows
	@scripts/test-windows.sh $(WIN_BUILD) $(JOBS)

clean:
	@rm -rf $(BUILD) build-asan build-fuzz build-tsan build-clang $(WIN_BUILD)
