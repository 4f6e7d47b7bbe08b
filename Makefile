# A thin wrapper around the CMake presets; see CMakePresets.json.
# WERROR=ON makes compiler warnings errors (CI builds so).
WERROR ?= OFF
FUZZ_SECONDS ?= 60
CONFIGURE = cmake --preset $(1) -DPERFEKTGAS_WERROR=$(WERROR) >/dev/null

.PHONY: all run test test-sanitize fuzz bench windows test-windows format tidy clean

all:
	$(call CONFIGURE,release)
	cmake --build --preset release --target perfektgas

run: all
	./build/perfektgas

test:
	$(call CONFIGURE,release)
	cmake --build --preset release
	ctest --preset release

test-sanitize:
	$(call CONFIGURE,sanitize)
	cmake --build --preset sanitize
	ctest --preset sanitize

# Runs the fuzzer for FUZZ_SECONDS on a copy of the seed corpus.
fuzz:
	$(call CONFIGURE,fuzz)
	cmake --build --preset fuzz --target fuzz_input
	rm -rf build-fuzz/corpus && mkdir -p build-fuzz/corpus
	cp tests/fuzz_corpus/* build-fuzz/corpus/
	build-fuzz/tests/fuzz_input -max_total_time=$(FUZZ_SECONDS) -max_len=4200 \
	  -print_final_stats=1 build-fuzz/corpus

bench:
	$(call CONFIGURE,bench)
	cmake --build --preset bench
	build-bench/bench/perfektgas_bench
	bench/whole-runs build-bench

windows:
	$(call CONFIGURE,windows)
	cmake --build --preset windows

test-windows: windows
	$(call CONFIGURE,release)
	cmake --build --preset release --target dialogue_test
	tests/run-windows build/tests/dialogue_test build-windows/perfektgas.exe

format:
	clang-format -i src/*.cpp src/*.h tests/*.cpp tests/*.h bench/*.cpp

tidy:
	$(call CONFIGURE,release)
	clang-tidy -p build --quiet src/*.cpp

clean:
	rm -rf build build-sanitize build-fuzz build-bench build-windows
