# The everyday commands. The build itself is CMake's: see CMakePresets.json.
# Each first installs whatever of scripts/packages.txt is missing.

SHELL := bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 600
SOURCES = $(shell find $(wildcard include src sim tests fuzz bench) -name '*.cpp' -o -name '*.h')

.PHONY: all demo demo-backfill bench test test-threads fuzz soak lint format packages clean

all: packages build/release/build.ninja
	cmake --build build/release -j $(JOBS)

demo: all
	@scripts/demo

demo-backfill: all
	@scripts/demo-backfill

# `make bench N=255 SECONDS=60`: N cameras, each client measured for SECONDS. Not a test: it only prints the table.
bench: N ?= 64
bench: SECONDS ?= 30
bench: all
	@bench/run $(N) $(SECONDS)

test: packages build/asan/build.ninja
	cmake --build build/asan -j $(JOBS)
	ctest --test-dir build/asan -j $(JOBS) --output-on-failure

# Threads meet in the exports and at the backfill's disk worker.
test-threads: packages build/tsan/build.ninja
	cmake --build build/tsan -j $(JOBS) --target e2e_exports_tests rimvault_tests
	ctest --test-dir build/tsan/tests/e2e/exports -j $(JOBS) --output-on-failure --no-tests=error
	ctest --test-dir build/tsan/tests/rimvault -j $(JOBS) --output-on-failure --no-tests=error

fuzz: packages build/fuzz/build.ninja
	cmake --build build/fuzz -j $(JOBS) --target korvel-fuzz
	@scripts/fuzz $(FUZZ_SECONDS) $(JOBS) $(FUZZ_TARGET)

# `make soak SEED=7 SECONDS=60` deals the same blows as the run that printed that seed.
soak: SEED ?= $(shell echo $$RANDOM)
soak: SECONDS ?= 300
soak: packages build/asan/build.ninja
	cmake --build build/asan -j $(JOBS) --target e2e_tests
	SOAK_SEED=$(SEED) SOAK_SECONDS=$(SECONDS) timeout $$(($(SECONDS) + 600)) build/asan/e2e_tests --gtest_filter='Soak.*'

lint: packages build/release/build.ninja
	@clang-format --dry-run --Werror $(SOURCES)
	find src -name '*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy --quiet -p build/release 2> >(grep -v 'warnings\? generated' >&2)

format: packages
	@clang-format -i $(SOURCES)

packages:
	@scripts/install-packages

build/%/build.ninja: | packages
	cmake --preset $*

clean:
	rm -rf build
