# The two commands of the README, and the pieces they are made of.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST = ctest --output-on-failure --timeout 300

# Sanitizer runs fail on the first report; leaks of the system's own libraries are suppressed.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

.PHONY: all setup build build-asan test test-plain test-asan demo bench clean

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

# The whole suite, then the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer.
test: test-plain test-asan

test-plain: build
	@cd $(BUILD) && $(CTEST)

test-asan: build-asan
	@cd $(ASAN_BUILD) && $(SANITIZER_ENV) $(CTEST)

# Only what the demo runs: the program and the simulator (no tests, no benchmarks).
demo: setup
	@$(CONFIGURE)
	@cmake --build $(BUILD) -j $(JOBS) --target vornpadron vornpadron-sim
	@BUILD=$(BUILD) bash scripts/demo

bench: build
	@bash bench/run.sh
	@bash bench/list.sh

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
