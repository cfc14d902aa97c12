# MiroLune: `make run` starts the app, `make test` runs every test (both set up a fresh Debian 12 as root).
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)
STAMPS := .stamps

.PHONY: all setup page build run test test-host test-page test-browser test-desktop test-sanitize test-fuzz fuzz lint bench clean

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

# The desktop program asks its publisher's update feed at start: as root the suite runs in a network namespace of
# its own with only loopback up, so no desktop test reaches past this machine.
NETLESS := $(if $(filter 0,$(shell id -u)),unshare --net sh -c 'ip link set lo up && exec "$$@"' netless,)

# The X server runs without key auto-repeat (-r): the tests' xdotool keys are a press and a release, and on a
# busy machine the release can come late enough for the server to repeat the key (a doubled letter in a typed
# path, a second Return that answers the question the first one raised).
test-desktop: build
	@if ls tests/desktop/*.test.ts >/dev/null 2>&1; then \
	  $(NETLESS) xvfb-run -a -s "-screen 0 1600x1000x24 -r" npx vitest run --config tests/desktop/vitest.config.ts; fi

# The core and its host tests under AddressSanitizer with UndefinedBehaviorSanitizer, then ThreadSanitizer:
# hostile inputs under the first, cancels and workers under the second (subsets keep the run short).
SANITIZE_ASAN_TESTS ?= Sprite|FrameExport|TempFiles|EncoderTexts
SANITIZE_TSAN_TESTS ?= CancelJobs|ChildProcess|SpriteExportJob|SpriteExportWorker|SpriteBatchLoop|SpriteExportFfmpeg|FrameExport\.
# The host test files that hold those tests; only they are compiled in the sanitizer builds, with line tables
# (what the sanitizers' reports name) but no other debugging information, which took most of their time.
SANITIZE_ASAN_FILES ?= sprite_export_*.cpp;frame_export_test.cpp;fault_injection_test.cpp;test_support.cpp
SANITIZE_TSAN_FILES ?= cancel_jobs_test.cpp;child_process_test.cpp;sprite_export_*.cpp;frame_export_test.cpp;test_support.cpp
SANITIZE_CMAKE := -G Ninja -DMIROLUNE_SHELL=OFF -DMIROLUNE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1"

test-sanitize: | $(STAMPS)/debian
	cmake -S . -B build-asan $(SANITIZE_CMAKE) -DMIROLUNE_SANITIZE=address,undefined \
	  -DMIROLUNE_HOST_TEST_FILES='$(SANITIZE_ASAN_FILES)'
	ninja -C build-asan -j $(JOBS) mirolune-host-tests
	cd build-asan && ctest --output-on-failure -j $(JOBS) -R '$(SANITIZE_ASAN_TESTS)'
	cmake -S . -B build-tsan $(SANITIZE_CMAKE) -DMIROLUNE_SANITIZE=thread \
	  -DMIROLUNE_HOST_TEST_FILES='$(SANITIZE_TSAN_FILES)'
	ninja -C build-tsan -j $(JOBS) mirolune-host-tests
	cd build-tsan && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/host/data/export/tsan.supp" \
	  ctest --output-on-failure -j $(JOBS) -R '$(SANITIZE_TSAN_TESTS)'

# The libFuzzer targets of fuzz/: `make fuzz` fuzzes each for FUZZ_SECONDS and prints executions and coverage;
# `make test-fuzz` runs each once over its kept corpus.
FUZZ_SECONDS ?= 30

fuzz: | $(STAMPS)/debian
	@bash scripts/fuzz.sh $(FUZZ_SECONDS)

test-fuzz: | $(STAMPS)/debian
	@bash scripts/fuzz.sh --corpus

# Every stage in turn, stopping at the first failure; the time of each stage is printed at the end.
test:
	@bash scripts/test-stages.sh "$(MAKE)"

bench: build
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz page/dist $(STAMPS)
