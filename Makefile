# Quarn developer entry points. `make run` and `make test` are all a newcomer needs.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: all deps configure build run test test-core bench fuzz install clean

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/quarn

# GUI and end-to-end tests start their own X display each
# (tests/support/run-on-own-display); a test passes on its first run or fails.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 600 -j $(JOBS)

test-core: build
	$(BUILD_DIR)/quarn_core_tests

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

# libFuzzer harnesses (fuzz/), each run FUZZ_SECONDS from its seed corpus; fails when
# one finds a crash. A build folder of its own, compiled with clang.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 30

fuzz:
	@scripts/install-fuzz-deps
	@test -f $(FUZZ_DIR)/build.ninja || CC=clang-19 CXX=clang++-19 \
	  cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers
	fuzz/run $(FUZZ_DIR) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	@if command -v update-desktop-database >/dev/null; then update-desktop-database -q $(PREFIX)/share/applications; fi
	@if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor; fi

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_DIR)
