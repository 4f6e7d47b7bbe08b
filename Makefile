# A thin wrapper around the CMake presets; see CMakePresets.json.
# WERROR=ON makes compiler warnings errors (CI builds so).
WERROR ?= OFF
FUZZ_SECONDS ?= 60
# Where `make install` puts the program and its manual page; DESTDIR, when
# set, is prepended to it, as packagers use it.
PREFIX ?= /usr/local
DESTDIR ?=
SOURCES = src/*.cpp src/*.h tests/*.cpp tests/*.h bench/*.cpp
CONFIGURE = cmake --preset $(1) -DPERFEKTGAS_WERROR=$(WERROR) >/dev/null

.PHONY: all run install test test-sanitize fuzz bench bench-against-start windows test-windows \
        package package-deb package-windows format check-format tidy clean

all:
	$(call CONFIGURE,release)
	cmake --build --preset release --target perfektgas

run: all
	./build/perfektgas

install: all
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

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

# `make bench` takes about 20 s on 15 cores after the build, and 1 GiB.
# MODEL_LARGE=1 adds the model at 10^8 particles (9 GiB, about 35 s more),
# THREADS_LARGE=1 the thread scaling at 2147483647 (about a minute more), and
# BENCH_MIN_TIME sets Google Benchmark's time per benchmark, in seconds.
MODEL_LARGE ?=
THREADS_LARGE ?=
BENCH_MIN_TIME ?= 0.05
# What the large cases add to the time and memory; `$\` at the end of the
# line joins the next to it without a blank.
BENCH_LARGE = $(if $(MODEL_LARGE),; the model at 10^8: about 35 s more and 9 GiB)$\
  $(if $(THREADS_LARGE),; the threads at 2147483647: about a minute more)
bench:
	@echo "make bench: about 20 s on 15 cores after the build, at most 1 GiB of memory$(BENCH_LARGE)."
	@echo "(MODEL_LARGE=1 adds the model at 10^8 particles; THREADS_LARGE=1 the thread scaling at 2147483647)"
	$(call CONFIGURE,bench)
	cmake --build --preset bench --target perfektgas perfektgas_bench generator_bench evaluate peak
	build-bench/bench/perfektgas_bench --benchmark_min_time=$(BENCH_MIN_TIME)
	build-bench/bench/generator_bench --benchmark_min_time=$(BENCH_MIN_TIME)
	bench/whole-runs build-bench $(if $(MODEL_LARGE),--model-large) $(if $(THREADS_LARGE),--threads-large)

# This tree's program against the one where the speed work started, side by
# side, PAIRS pairs of runs per case; a few minutes, apart from `make bench`.
PAIRS ?= 5
bench-against-start:
	bench/against-start --pairs $(PAIRS)

windows:
	$(call CONFIGURE,windows)
	cmake --build --preset windows

test-windows: windows
	$(call CONFIGURE,release)
	cmake --build --preset release --target dialogue_test
	tests/run-windows build/tests/dialogue_test build-windows/perfektgas.exe

# The Debian package lands in build/packages/, the Windows zip in
# build-windows/packages/.
package: package-deb package-windows

package-deb:
	$(call CONFIGURE,release)
	cmake --build --preset release --target package

package-windows: windows
	cmake --build --preset windows --target package

format:
	clang-format -i $(SOURCES)

check-format:
	clang-format --dry-run --Werror $(SOURCES)

# Every finding is an error. clang-tidy's count of the compiler warnings it
# suppressed in headers ("N warnings generated.") is dropped: it is no
# finding, and would bury the ones there are.
tidy:
	$(call CONFIGURE,release)
	@printf '%s\n' src/*.cpp | xargs -P "$$(nproc)" -I '{}' sh -c \
	  'out=$$(clang-tidy -p build --quiet --warnings-as-errors="*" "$$1" 2>&1); status=$$?; \
	   printf "%s\n" "$$out" | grep -Ev "^([0-9]+ warnings? (and [0-9]+ errors? )?generated\.)?$$"; \
	   exit $$status' sh '{}'

clean:
	rm -rf build build-sanitize build-fuzz build-bench build-windows
