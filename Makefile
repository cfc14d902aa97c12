# MiroLune: `make run` starts the app, `make test` runs every test (both set up a fresh Debian 12 as root).
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
STAMPS := .stamps

.PHONY: all setup page build run test test-host test-page test-browser test-desktop lint bench clean

all: build

$(STAMPS)/debian: scripts/setup-debian.sh
	@bash scripts/setup-debian.sh
	@mkdir -p $(STAMPS) && touch $@

$(STAMPS)/npm: package.json package-lock.json $(STAMPS)/debian
	npm ci --no-audit --no-fund
	@mkdir -p $(STAMPS) && touch $@

setup: $(STAMPS)/debian $(STAMPS)/npm

page: setup
	npm run --silent build

$(BUILD)/build.ninja: CMakeLists.txt | $(STAMPS)/debian
	cmake -S . -B $(BUILD) -G Ninja

build: page $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run needs a graphical display: neither DISPLAY nor WAYLAND_DISPLAY is set"; exit 1; fi
	$(BUILD)/mirolune

lint: setup
	npm run --silent lint
	npm run --silent typecheck
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

test-host: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-page: setup
	npm run --silent test:unit

test-browser: setup
	npm run --silent test:browser

test-desktop: build
	@if ls tests/desktop/*.test.ts >/dev/null 2>&1; then \
	  xvfb-run -a -s "-screen 0 1600x1000x24" npx vitest run --config tests/desktop/vitest.config.ts; fi

test: lint build
	$(MAKE) --no-print-directory test-host
	$(MAKE) --no-print-directory test-page
	$(MAKE) --no-print-directory test-browser
	$(MAKE) --no-print-directory test-desktop

bench: build
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) page/dist $(STAMPS)
