# The two commands of the README, and the pieces they are made of.
BUILD ?= build
ASAN_BUILD ?= build-asan
WIN_BUILD ?= build-win
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 5
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST = ctest --output-on-failure --timeout 300 -j $(JOBS)

# Sanitizer runs fail on the first report; leaks of the system's own libraries are suppressed.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

.PHONY: all setup build build-asan build-fuzz windows lint test test-plain test-asan test-win test-fuzz demo bench clean

all: build

setup:
	@bash scripts/setup

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DVORN_WERROR=ON $(CMAKE_FLAGS) >/dev/null

build: setup
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DVORN_WERROR=ON -DVORN_SANITIZE=ON -DVORN_BUILD_BENCH=OFF \
		-DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

# The Windows program, cross-built: build-win/vornpadron.exe, openssl.exe and vornpadron-win64.zip.
# setup-windows prints the prefix of the MinGW dependencies it made sure of.
windows: setup
	@deps=$$(bash scripts/setup-windows) && \
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-x86_64.cmake \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON -DVORN_WIN_DEPS="$$deps" \
		-DVORN_LINUX_BUILD=$(CURDIR)/$(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

# The libFuzzer targets of fuzz/, built with clang (every library instrumented, see fuzz/CMakeLists.txt).
build-fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DVORN_BUILD_FUZZ=ON -DVORN_BUILD_BENCH=OFF \
		-DVORN_BUILD_SIM=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vorn_fuzz

# The code's layout and static checks (scripts/lint), on the plain build's compile commands.
lint: build
	@bash scripts/lint $(BUILD) $(JOBS)

# The layout and static checks, the whole suite, again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows program's tests under wine, and a short fuzzing run of
# every target.
test: lint test-plain test-asan test-win test-fuzz

test-plain: build
	@cd $(BUILD) && $(CTEST)

test-asan: build-asan
	@cd $(ASAN_BUILD) && $(SANITIZER_ENV) $(CTEST)

# The Windows end-to-end runs are driven from the Linux build (they compare the two programs).
# The wine server of the tests' prefix is stopped at the end, whatever the outcome.
test-win: build windows
	@cd $(WIN_BUILD) && { $(CTEST); status=$$?; \
		WINEPREFIX=$(CURDIR)/$(WIN_BUILD)/wineprefix wineserver -k 2>/dev/null; exit $$status; }

# Each fuzz/<name>_fuzz.cc runs for FUZZ_SECONDS from a fresh folder of its own, on a copy of
# fuzz/corpus/<name>/ (new inputs go there, the repository's corpus stays as it is) and on the
# inputs of fuzz/corpus/<name>_regressions/ when there is one, with fuzz/<name>.dict when there is
# one. A target that is not built, or that trips, fails the run; its log and crash input stay in
# $(FUZZ_BUILD)/run/<name>/.
test-fuzz: build-fuzz
	@for harness in fuzz/*_fuzz.cc; do \
		name=$$(basename $$harness _fuzz.cc); target=$(CURDIR)/$(FUZZ_BUILD)/fuzz/$${name}_fuzz; \
		run=$(CURDIR)/$(FUZZ_BUILD)/run/$$name; \
		if [ ! -x $$target ]; then echo "fuzz: $${name}_fuzz was not built"; exit 1; fi; \
		rm -rf $$run && mkdir -p $$run && cp -R fuzz/corpus/$$name $$run/corpus || exit 1; \
		set -- $$run/corpus; \
		[ -d fuzz/corpus/$${name}_regressions ] && set -- "$$@" $(CURDIR)/fuzz/corpus/$${name}_regressions; \
		[ -f fuzz/$$name.dict ] && set -- "$$@" -dict=$(CURDIR)/fuzz/$$name.dict; \
		if (cd $$run && $(SANITIZER_ENV) $$target -max_total_time=$(FUZZ_SECONDS) -timeout=60 \
				-artifact_prefix=$$run/ "$$@" >$$run/log 2>&1); then \
			echo "fuzz: $${name}_fuzz ok, $$(grep -o 'Done [0-9]* runs' $$run/log | cut -d' ' -f2) runs"; \
		else \
			tail -n 40 $$run/log; echo "fuzz: $${name}_fuzz failed, see $$run/"; exit 1; \
		fi; \
	done

# Only what the demo runs: the program and the simulator (no tests, no benchmarks).
demo: setup
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target vornpadron vornpadron-sim
	@BUILD=$(BUILD) bash scripts/demo

bench: build
	@bash bench/run.sh
	@bash bench/list.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(FUZZ_BUILD)
