# A thin wrapper around the CMake presets; see CMakePresets.json.
# WERROR=ON makes compiler warnings errors (CI builds so).
WERROR ?= OFF
FUZZ_SECONDS ?= 60
# The vector paths test-paths runs the suites on; empty: every path the
# processor has. A path named here that the processor lacks fails them.
SIMD_PATHS ?=
# Where `make install` puts the program, its manual page and its doc files,
# and where `make uninstall` takes them away; DESTDIR, when set, is
# prepended to it, as packagers use it.
PREFIX ?= /usr/local
DESTDIR ?=
# Every C++ source and header the repository holds, in every folder.
SOURCES = $(shell git ls-files '*.cpp' '*.h')
# Configuring says what it found and what it did not (GoogleTest, Wine, ...).
CONFIGURE = cmake --preset $(1) -DPERFEKTGAS_WERROR=$(WERROR)

.PHONY: all run python bench-python install uninstall test test-paths test-sanitize compare-builds fuzz bench bench-against windows \
        test-windows aarch64 test-aarch64 package package-deb package-windows lintian format \
        check-format tidy clean web web-serve test-web bench-web

all:
	$(call CONFIGURE,release)
	cmake --build --preset release --target perfektgas
	ln -sf release/perfektgas build/perfektgas

run: all
	./build/perfektgas

# Installs what the Debian package holds, stripped as there, and records
# DESTDIR, PREFIX, the files (with their sizes and digests) and the
# directories it made in INSTALL_RECORD. The record is kept outside build/,
# so that it outlives `make clean`; while it names one DESTDIR and PREFIX,
# an install to another is refused (see docs/installing.md).
INSTALL_RECORD = installed-files.txt
# DESTDIR, PREFIX and INSTALL_RECORD reach the scripts through the
# environment, as written: no shell reads them as a command's text, and
# make expands nothing in them ($(value)), so a quote, a "$(...)" or a new
# line in one is that character of the path, which the scripts check.
install uninstall: export PERFEKTGAS_DESTDIR := $(value DESTDIR)
install uninstall: export PERFEKTGAS_PREFIX := $(value PREFIX)
install uninstall: export PERFEKTGAS_RECORD := $(value INSTALL_RECORD)
install: all
	cmake --build --preset release --target perfektgas_installed
	DESTDIR="$$PERFEKTGAS_DESTDIR" packaging/install build/release "$$PERFEKTGAS_PREFIX" "$$PERFEKTGAS_RECORD"

# Removes the files of `make install` that are still as installed, then the
# directories it made that this leaves empty; never PREFIX, nor what was
# there before. With another DESTDIR or PREFIX than the install's, it
# removes nothing and fails.
uninstall:
	DESTDIR="$$PERFEKTGAS_DESTDIR" packaging/uninstall "$$PERFEKTGAS_RECORD" "$$PERFEKTGAS_PREFIX"

# The page's tests run too (make test-web): a machine without emscripten
# or node fails here, naming them, rather than pass without the page.
# The Python module's tests run with the rest where its Python has
# numpy, pandas, dask.distributed and pytest; where it lacks them, a
# line says so.
test:
	$(call CONFIGURE,release)
	cmake --build --preset release
	ctest --preset release
	@cat build/release/python-tests-not-run.txt 2>/dev/null || true
	$(MAKE) --no-print-directory test-web

# The job count make was given, for a build make does not run itself:
# -jN gives N, a bare -j every processor (the build tool's default), no -j
# one job, but where CMAKE_BUILD_PARALLEL_LEVEL says how many.
MAKE_JOBS = $(patsubst -j%,%,$(filter -j%,$(MAKEFLAGS)))
BUILD_JOBS = $(if $(MAKE_JOBS),--parallel $(MAKE_JOBS),$(if $(filter -j,$(MAKEFLAGS)),,$(if $(CMAKE_BUILD_PARALLEL_LEVEL),,--parallel 1)))

# The Python module, for Debian's /usr/bin/python3, in
# build/release/python/perfektgas (import it with that folder on PYTHONPATH),
# built with as many jobs as make is given (make python -j4).
python:
	$(call CONFIGURE,release) -DPERFEKTGAS_PYTHON=ON
	cmake --build --preset release --target perfektgas_python $(BUILD_JOBS)

# The native and the sanitizers' suites again on each vector path
# (PERFEKTGAS_SIMD), each held against the model end to end. Without
# SIMD_PATHS, the paths the processor has but its widest, which test and
# test-sanitize run; SUITES chooses among release and sanitize (CI runs
# each beside the lane that built it). Says which paths it ran.
SIMD_PATHS ?=
SUITES ?= release sanitize
test-paths:
	@for suite in $(SUITES); do \
	  $(call CONFIGURE,$$suite) >/dev/null && cmake --build --preset $$suite || exit 1; \
	done
	@paths='$(SIMD_PATHS)'; \
	if [ -z "$$paths" ]; then \
	  for simd in generic avx2 avx512; do \
	    PERFEKTGAS_SIMD=$$simd build/$(firstword $(SUITES))/perfektgas 0 1 1 1 >/dev/null 2>&1 && paths="$$paths $$simd"; \
	  done; \
	  widest=$${paths##* }; paths=$${paths% *}; \
	  echo "test-paths: $$widest, the widest path, is the one make test and make test-sanitize run"; \
	fi; \
	echo "test-paths: the suites ($(SUITES)) on $${paths# }"; \
	for simd in $$paths; do \
	  for suite in $(SUITES); do PERFEKTGAS_SIMD=$$simd ctest --preset $$suite || exit 1; done; \
	done

test-sanitize:
	$(call CONFIGURE,sanitize)
	cmake --build --preset sanitize
	ctest --preset sanitize

# The program built with GCC, with Clang and with Clang on libc++, over the
# same few hundred runs, studies and accepted and refused values: every
# byte and status must agree (tests/compare-builds).
compare-builds:
	$(call CONFIGURE,release)
	cmake --build --preset release --target perfektgas
	$(call CONFIGURE,clang)
	cmake --build --preset clang --target perfektgas
	$(call CONFIGURE,libcxx)
	cmake --build --preset libcxx --target perfektgas
	tests/compare-builds build/release/perfektgas build/clang/perfektgas build/libcxx/perfektgas

# Runs the two fuzzers side by side, each for FUZZ_SECONDS and at most
# 10 s an input: fuzz_input on build/fuzz/corpus, fuzz_picture on
# build/fuzz/corpus-picture, which keep what earlier runs found; a seed
# input missing there is copied in first. Each one's output follows once
# both have ended.
FUZZ_FLAGS = -artifact_prefix=build/fuzz/ -max_total_time=$(FUZZ_SECONDS) -timeout=10 -max_len=4200 -print_final_stats=1
fuzz:
	$(call CONFIGURE,fuzz)
	cmake --build --preset fuzz --target fuzz_input fuzz_picture
	for corpus in corpus corpus-picture; do \
	  mkdir -p build/fuzz/$$corpus || exit 1; \
	  for seed in tests/fuzz/$$corpus/*; do \
	    [ -e "build/fuzz/$$corpus/$${seed##*/}" ] || cp "$$seed" build/fuzz/$$corpus/ || exit 1; \
	  done; \
	done
	@status=0; \
	build/fuzz/tests/fuzz_input $(FUZZ_FLAGS) build/fuzz/corpus >build/fuzz/input.log 2>&1 & \
	input=$$!; \
	build/fuzz/tests/fuzz_picture $(FUZZ_FLAGS) build/fuzz/corpus-picture \
	  >build/fuzz/picture.log 2>&1 || status=1; \
	wait $$input || status=1; \
	for target in input picture; do \
	  echo "--- fuzz_$$target (build/fuzz/$$target.log)"; cat build/fuzz/$$target.log; \
	done; \
	exit $$status

# What `make bench` costs, as measured (the runs are in bench/results/);
# the one place this is written: `make bench` prints it first, and the
# documents refer to that line. Update it when a run shows otherwise.
BENCH_COST = about 150 s on 15 cores after the build (bench/inside some 80 s of it, 125 s beside a load average of 30), at most 1 GiB of memory
BENCH_COST_MODEL_LARGE = the model at 10^8 particles: about 35 s more and 9 GiB
BENCH_COST_THREADS_LARGE = the thread scaling at 2147483647 particles: about a minute more
# MODEL_LARGE=1 and THREADS_LARGE=1 add those cases; BENCH_MIN_TIME is
# Google Benchmark's time per benchmark, in seconds.
MODEL_LARGE ?=
THREADS_LARGE ?=
BENCH_MIN_TIME ?= 0.05
# Pairs of runs per study target (bench/studies): the medians of at least five.
BENCH_STUDY_PAIRS ?= 5
bench:
	@echo "make bench: $(BENCH_COST)$(if $(MODEL_LARGE),; $(BENCH_COST_MODEL_LARGE))$(if $(THREADS_LARGE),; $(BENCH_COST_THREADS_LARGE))."
	@echo "(MODEL_LARGE=1 adds $(BENCH_COST_MODEL_LARGE); THREADS_LARGE=1 $(BENCH_COST_THREADS_LARGE))"
	$(call CONFIGURE,bench)
	cmake --build --preset bench --target perfektgas perfektgas_bench generator_bench evaluate peak study_peaks
	build/bench/bench/perfektgas_bench --benchmark_min_time=$(BENCH_MIN_TIME)
	build/bench/bench/generator_bench --benchmark_min_time=$(BENCH_MIN_TIME)
	bench/whole-runs build/bench $(if $(MODEL_LARGE),--model-large) $(if $(THREADS_LARGE),--threads-large)
	bench/studies build/bench/perfektgas --pairs $(BENCH_STUDY_PAIRS) || echo "make bench: a study target was missed (above); under load the ratios vary"
	build/bench/bench/study_peaks build/bench/perfektgas || echo "make bench: a study's reckoning fell below its measured peak (above)"
	bench/inside build/bench --pairs $(BENCH_STUDY_PAIRS) || echo "make bench: a target of the run state or the particles was missed (above); under load the ratios vary"

# This tree's program against the one at REV (any revision), side by side,
# PAIRS pairs of runs per case; TARGETS, separated by blanks, are checked
# (as 'all-cores>=1.9x wine<=1.3x peak<=32MiB'; see bench/against).
REV ?=
PAIRS ?= 5
TARGETS ?=
# A study on a Dask cluster of 4 worker processes against 1 (see
# bench/README.md): about a minute, 1 GiB.
bench-python: python
	PYTHONPATH=build/release/python /usr/bin/python3 bench/cluster-study
	PYTHONPATH=build/release/python /usr/bin/python3 bench/slow-progress
	PYTHONPATH=build/release/python /usr/bin/python3 bench/single-runs
	PYTHONPATH=build/release/python /usr/bin/python3 bench/particles

bench-against:
	@[ -n "$(REV)" ] || { echo "make bench-against: name the revision, as REV=HEAD~1" >&2; exit 1; }
	bench/against '$(REV)' --pairs $(PAIRS) $(foreach target,$(TARGETS),--target '$(target)')

# The page (docs/web.md): its engine built twice by emscripten, with
# threads and on one thread, and put together with the page's files in
# build/web/. `make web-serve` serves it on 127.0.0.1 (PORT) with the
# headers that let it use every core.
PORT ?= 8000
web:
	@command -v emcc >/dev/null && command -v node >/dev/null || { \
	  echo "make web: the page is built by emscripten and node (apt-get install emscripten nodejs)" >&2; exit 1; }
	$(call CONFIGURE,web-threads)
	cmake --build --preset web-threads
	$(call CONFIGURE,web-single)
	cmake --build --preset web-single
	cmake -DSOURCE=web -DTHREADS=build/web-threads/web -DSINGLE=build/web-single/web \
	  -DOUT=build/web -P web/assemble.cmake

web-serve: web
	node web/serve.mjs --port $(PORT) build/web

# The page's test packages, as web/package-lock.json pins them; npm ci
# downloads no browser (the tests drive Debian's chromium).
web/node_modules/.package-lock.json: web/package-lock.json
	cd web && npm ci --no-audit --no-fund

# The page in headless Chromium (web/tests), against the program's bytes.
test-web: all web web/node_modules/.package-lock.json
	PERFEKTGAS_PROGRAM=build/release/perfektgas PERFEKTGAS_WEB=build/web \
	  node --test web/tests/serve_test.mjs web/tests/page_test.mjs web/tests/conformance_test.mjs

# The page's engine against the program, side by side (web/bench).
bench-web: all web web/node_modules/.package-lock.json
	node web/bench/speed.mjs build/release/perfektgas build/web

windows:
	$(call CONFIGURE,windows)
	cmake --build --preset windows

# The unit tests built for Windows and run under Wine, then the end-to-end
# tests (built for Linux) against the Windows program.
test-windows: windows
	$(call CONFIGURE,windows-tests)
	cmake --build --preset windows-tests
	ctest --preset windows-tests -j "$$(nproc)"
	$(call CONFIGURE,release)
	cmake --build --preset release --target dialogue_test wine_console_test
	tests/end_to_end/run-windows build/release/tests/dialogue_test \
	  build/windows/perfektgas.exe build/release/tests/wine_console_test

# The program and every test built for 64-bit ARM Linux; the tests run
# under qemu, each in a process of its own, so several at a time.
aarch64:
	$(call CONFIGURE,aarch64)
	cmake --build --preset aarch64

test-aarch64: aarch64
	ctest --preset aarch64 -j "$$(nproc)"

# The Debian package lands in build/release/packages/, the Windows zip in
# build/windows/packages/.
package: package-deb package-windows

package-deb:
	$(call CONFIGURE,release)
	cmake --build --preset release --target package

package-windows: windows
	cmake --build --preset windows --target package

# lintian on the Debian packages (python3-perfektgas where the Python module
# is built): any tag fails it, informational and
# pedantic ones too (there are none that the package has reason to keep).
lintian: package-deb
	lintian --fail-on error,warning,info,pedantic --display-level '>=pedantic' \
	  build/release/packages/perfektgas_*.deb $(wildcard build/release/packages/python3-perfektgas_*.deb)

format:
	clang-format -i $(SOURCES)

check-format:
	clang-format --dry-run --Werror $(SOURCES)

# Every finding is an error. clang-tidy's count of the compiler warnings it
# suppressed in headers ("N warnings generated.") is dropped: it is no
# finding, and would bury the ones there are.
# The bench build is the one whose compilation database lists every source:
# the program's, the tests' and the benchmarks'; the page's entry point
# (web/), built by emscripten alone, and the Windows program's own files
# (*_windows.cpp), built by MinGW alone (with warnings as errors there),
# are in none of the Linux builds'.
tidy:
	$(call CONFIGURE,bench)
	@git ls-files '*.cpp' ':!web/' ':!*_windows.cpp' | xargs -P "$$(nproc)" -I '{}' sh -c \
	  'out=$$(clang-tidy -p build/bench --quiet --warnings-as-errors="*" "$$1" 2>&1); status=$$?; \
	   printf "%s\n" "$$out" | grep -Ev "^([0-9]+ warnings? (and [0-9]+ errors? )?generated\.)?$$"; \
	   exit $$status' sh '{}'

clean:
	rm -rf build
