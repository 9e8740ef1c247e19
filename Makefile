# sealcast: `make play` runs the game, `make test` builds and runs every test (release and sanitizer builds).
JOBS ?= $(shell nproc)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
WEB_OUT ?= build/web

.PHONY: all setup build build-asan play test test-release test-asan bench clean web-page serve-web web-test-deps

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

test-release: build web-test-deps
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

test: test-release test-asan

bench: build
	@for b in $(BUILD)/bench_*; do $$b; done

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
