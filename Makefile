# Quarn developer entry points. `make run` and `make test` are all a newcomer needs.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

# Software rendering for the virtual display of the tests only; the product never forces it.
TEST_ENV = GSK_RENDERER=cairo WEBKIT_DISABLE_DMABUF_RENDERER=1 LIBGL_ALWAYS_SOFTWARE=1 \
           WEBKIT_DISABLE_COMPOSITING_MODE=1 NO_AT_BRIDGE=1 GTK_A11Y=none

.PHONY: all deps configure build run test test-core bench install clean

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

# Suites that send real X input (xdotool keys and clicks) move the display's
# keyboard focus, so they run one at a time after everything else.
INPUT_SUITES := ^(AddressBarGui|BannerViewsGui|BannerWindowGui|CommandPaletteGui|MainMenuGuiTest|MainMenuKeysGuiTest|MainMenuWindowKeysGuiTest|WindowOverlaysGui)[.]
CTEST := ctest --test-dir $(BUILD_DIR) --output-on-failure --timeout 600 --repeat until-pass:3

test: build
	dbus-run-session -- xvfb-run -a -s "-screen 0 1440x900x24" \
	  env $(TEST_ENV) sh -c '$(CTEST) -j $(JOBS) -E "$(INPUT_SUITES)" && $(CTEST) -j 1 -R "$(INPUT_SUITES)"'

test-core: build
	$(BUILD_DIR)/quarn_core_tests

bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)
	@if command -v update-desktop-database >/dev/null; then update-desktop-database -q $(PREFIX)/share/applications; fi
	@if command -v gtk-update-icon-cache >/dev/null; then gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor; fi

clean:
	rm -rf $(BUILD_DIR)
