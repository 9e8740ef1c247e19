# sealcast: `make play` runs the game, `make test` builds and runs every test (release and sanitizer builds)
# and fuzzes the loaders, `make web` builds the web page into build/web.
JOBS ?= $(shell nproc)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
# How long `make test` fuzzes the loaders.
FUZZ_SECONDS ?= 60
WEB_OUT ?= build/web
WEB_BUILD ?= build/wasm

.PHONY: all setup build build-asan build-fuzz play test test-release test-asan test-fuzz bench web clean web-page serve-web web-test-deps

all: build

setup:
	@bash scripts/setup

build: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

build-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSEALCAST_SANITIZE=ON -DSEALCAST_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

play: build
	@bash scripts/play $(BUILD)/sealcast

# The browser tests need the web build, so the release tests build it first.
test-release: build web-test-deps web
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# The loaders fuzzed for FUZZ_SECONDS under the sanitizers, from the seed corpus in the repository (new
# inputs go to $(FUZZ_BUILD)/corpus, a finding to $(FUZZ_BUILD)/findings/ and fails the target).
build-fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSEALCAST_FUZZ=ON \
	  -DSEALCAST_BENCH=OFF >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_loaders

test-fuzz: build-fuzz
	@mkdir -p $(FUZZ_BUILD)/corpus $(FUZZ_BUILD)/findings
	@echo "fuzz: the scene, template and material loaders for $(FUZZ_SECONDS) s"
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(FUZZ_BUILD)/fuzz_loaders \
	  -max_total_time=$(FUZZ_SECONDS) -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
	  -dict=tests/fuzz/json.dict -artifact_prefix=$(FUZZ_BUILD)/findings/ \
	  $(FUZZ_BUILD)/corpus tests/fuzz/corpus >$(FUZZ_BUILD)/fuzz.log 2>&1 || \
	  { tail -n 60 $(FUZZ_BUILD)/fuzz.log; echo "fuzz: finding; the input is in $(FUZZ_BUILD)/findings/" >&2; exit 1; }
	@echo "fuzz: $$(sed -n 's/^stat::number_of_executed_units: *//p' $(FUZZ_BUILD)/fuzz.log) inputs, no finding"

# The fuzz run comes before the sanitizer tests so that ctest's summary stays the last lines.
test: test-release test-fuzz test-asan

# The emscripten build of the game into $(WEB_OUT) (libraries from scripts/web-deps), then the page.
web: setup
	@bash scripts/web-build $(WEB_BUILD) $(WEB_OUT) $(JOBS)
	@$(MAKE) --no-print-directory web-page

bench: build web web-test-deps
	@for b in $(BUILD)/bench_*; do $$b; done
	@node web/bench/web_frame.mjs --desktop $(BUILD)/bench_window_frame

clean:
	rm -rf build

# The web page's own files and its service worker into $(WEB_OUT); `make web` runs it after the
# emscripten build, so the worker's version covers the build's files.
web-page:
	@python3 scripts/make_web_page.py web $(WEB_OUT)

# Serves $(WEB_OUT) on 127.0.0.1 (PORT, 8080 by default) to try the game in a desktop browser.
PORT ?= 8080
serve-web:
	@node web/serve.mjs $(WEB_OUT) --port $(PORT)

# puppeteer-core for the browser tests, as the lock file pins it (no browser download: Debian's is used).
# Like scripts/setup: one line on the terminal, npm's own output in build/setup.log.
SETUP_LOG := $(CURDIR)/build/setup.log
web/node_modules/.package-lock.json: web/package.json web/package-lock.json
	@echo "setup: installing the browser tests' node packages" >&2
	@mkdir -p build && echo "=== npm ci" >>$(SETUP_LOG)
	@cd web && npm ci --no-audit --no-fund >>$(SETUP_LOG) 2>&1 || \
	  { echo "setup: failed (npm ci); its output is in $(SETUP_LOG)" >&2; exit 1; }
web-test-deps: setup web/node_modules/.package-lock.json
