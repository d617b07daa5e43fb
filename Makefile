# make run   - install what is missing, build, play the game (a headless demo without a display)
# make test  - install what is missing, build, run every test; then again under
#              AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
#              tests under ThreadSanitizer, every fuzz target for
#              FUZZ_SECONDS (clang, ASan + UBSan) on the kept corpus, and the
#              web build's tests in Chromium
# make test COLD=1 (or make test-cold) - the same with every cache the build
#              keeps outside the tree empty (see "Caches" below)
# make web       - the game and the examples as web pages in build-web/
# make serve-web - serve build-web/ on 127.0.0.1 with the headers it needs
# make dist-web  - the pages as an upload-ready zip: dist/wumblez-VERSION-web.zip
JOBS ?= $(shell nproc)
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 300
FUZZ_SECONDS ?= 20

.PHONY: all deps deps-web build run test test-cold cold-caches test-release test-asan test-tsan test-fuzz test-web web serve-web dist-web bench bench-web fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build/build.ninja: deps CMakeLists.txt CMakePresets.json
	cmake --preset release

build: deps
	@[ -f build/build.ninja ] || cmake --preset release
	cmake --build build -j $(JOBS)

run: build
	./build/wumblez --demo-dir build/demo

# Caches. The build keeps outside the tree the library sets it cross-builds
# ($XDG_CACHE_HOME/wumblez/, each keyed by the versions it holds and a hash of
# the scripts that build it) and npm's package cache. COLD=1 points both at
# new empty folders under build-cold/, so the whole cold path runs as on a new
# machine. (Emscripten's system libraries come prebuilt with Debian's package.)
ifeq ($(COLD),1)
export XDG_CACHE_HOME := $(CURDIR)/build-cold/cache
export npm_config_cache := $(CURDIR)/build-cold/npm
endif

test: $(if $(filter 1,$(COLD)),cold-caches) test-release test-asan test-tsan test-fuzz test-web

test-cold:
	$(MAKE) test COLD=1

cold-caches:
	rm -rf build-cold && mkdir -p build-cold/cache build-cold/npm

test-release: build
	cd build && $(CTEST)

test-asan: deps
	@[ -f build-asan/build.ninja ] || cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

test-tsan: deps
	@[ -f build-tsan/build.ninja ] || cmake --preset tsan
	cmake --build build-tsan -j $(JOBS) --target tsan_tests
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 $(CTEST) -L tsan

deps-web:
	@bash scripts/install-deps.sh --web

# The web build: emscripten from Debian, the C libraries built once from
# Debian's sources into the user's cache, the examples' assets from the
# native build's tools.
# Every page has two programs: the threaded one (build-web) and the
# single-threaded one (build-web-st, which writes its programs among
# build-web's pages), each with its own set of libraries.
WEB_ENV = NODE_PATH=/usr/share/nodejs
web: deps-web build
	@$(WEB_ENV) bash scripts/build-web-libs.sh build-web/web-libs
	@$(WEB_ENV) bash scripts/build-web-libs.sh --single-thread build-web/web-libs-st
	@[ -f build-web/build.ninja ] || $(WEB_ENV) emcmake cmake -S . -B build-web -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DKENGINE_WERROR=ON \
	  -DKENGINE_WEB_LIBS=$(CURDIR)/build-web/web-libs -DKENGINE_NATIVE_BUILD=$(CURDIR)/build
	@[ -f build-web-st/build.ninja ] || $(WEB_ENV) emcmake cmake -S . -B build-web-st -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DKENGINE_WERROR=ON -DKENGINE_WEB_SINGLE_THREAD=ON \
	  -DKENGINE_WEB_LIBS=$(CURDIR)/build-web/web-libs-st -DKENGINE_NATIVE_BUILD=$(CURDIR)/build \
	  -DKENGINE_WEB_PAGE_DIR=$(CURDIR)/build-web
	$(WEB_ENV) cmake --build build-web -j $(JOBS)
	$(WEB_ENV) cmake --build build-web-st -j $(JOBS)

# The pages as one zip for a game portal or a static host:
# dist/wumblez-VERSION-web.zip (README, "In the browser").
dist-web: web
	$(WEB_ENV) cmake --build build-web --target dist_web

WEB_PORT ?= 8080
serve-web: web
	python3 scripts/serve-web.py --port $(WEB_PORT) build-web

test-web: dist-web
	cd build-web && $(CTEST) -L web

bench: build
	@for b in build/bench/*_bench; do echo "== $$b"; $$b; done

# The busy-frame scenes and the game's frames in Chromium against the desktop
# build, start-up and size.
bench-web: web
	cd build-web/web-tests && WEB_BUILD_DIR=$(CURDIR)/build-web SOURCE_DIR=$(CURDIR) \
	  NATIVE_PROGRAM=$(CURDIR)/build/wumblez \
	  NATIVE_RENDER_BENCH=$(CURDIR)/build/bench/render_bench node web_bench.mjs

fuzz: deps
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

# A short run of every fuzz target, so that a regression in a reader fails
# here; long runs: scripts/fuzz-run.sh 1200 (see fuzz/README.md).
test-fuzz: fuzz
	scripts/fuzz-run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-web build-web-st build-cold
