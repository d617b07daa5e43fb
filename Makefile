# make run   - install what is missing, build, play the game (a headless demo without a display)
# make test  - install what is missing, build, run every test; the packages
#              played here and in a clean Debian root; then again under
#              AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
#              tests under ThreadSanitizer, every fuzz target for
#              FUZZ_SECONDS (clang, ASan + UBSan) on the kept corpus, the
#              web build's tests in Chromium, and the ARM64 build's tests
#              under qemu-aarch64
# make test COLD=1 (or make test-cold) - the same with every cache the build
#              keeps outside the tree empty (see "Caches" below)
# make web       - the game and the examples as web pages in build-web/
# make serve-web - serve build-web/ on 127.0.0.1 with the headers it needs
# make arm64     - the game and its emulated tests for Linux on 64-bit ARM in build-arm64/
# make dist      - the packages in dist/: wumblez-VERSION-linux-x86_64.tar.gz,
#                  wumblez_VERSION_amd64.deb, wumblez-VERSION-linux-arm64.tar.gz,
#                  and those of make windows-dist
# make windows   - the game, the examples and the Windows tests in build-windows/
#                  (MinGW-w64; the C libraries built once into the user's cache)
# make windows-dist - the Windows zip and installer in dist/
# make dist-web  - the pages as an upload-ready zip: dist/wumblez-VERSION-web.zip
JOBS ?= $(shell nproc)
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 300
FUZZ_SECONDS ?= 20

.PHONY: all deps deps-web deps-arm64 deps-package build run test test-cold cold-caches test-release test-asan test-tsan test-fuzz test-web test-arm64 test-package test-windows deps-windows web serve-web arm64 dist dist-linux dist-arm64 windows windows-dist dist-web bench bench-web fuzz clean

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
# or gathers and the clean Debian root of the package tests
# ($XDG_CACHE_HOME/wumblez/, each keyed by the versions it holds and a hash of
# the scripts that make it), ccache's compiled objects ($XDG_CACHE_HOME/ccache;
# the presets compile through ccache, with paths taken relative to the clone,
# so another clone reuses them) and npm's package cache. COLD=1 points them at
# new empty folders under build-cold/, so the whole cold path runs as on a new
# machine. (Emscripten's system libraries come prebuilt with Debian's package.)
export CCACHE_BASEDIR := $(CURDIR)
ifeq ($(COLD),1)
export XDG_CACHE_HOME := $(CURDIR)/build-cold/cache
export npm_config_cache := $(CURDIR)/build-cold/npm
endif

test: $(if $(filter 1,$(COLD)),cold-caches) caches test-release test-package test-asan test-tsan test-fuzz test-web test-arm64 test-windows

# The library sets and the clean Debian root, made at once before the stages
# that use them. Each is mostly one process at a time (configure scripts,
# downloads, unpacking), so on a new machine together they take about as long
# as the longest alone. A stage that asks for its set again finds it made
# (or, in another clone, waits for its lock); a failure here is said here.
CACHES = web-libs web-libs-st windows-libs arm64-sysroot debian-root
.PHONY: caches $(addprefix cache-,$(CACHES))
caches:
	@bash scripts/install-deps.sh --web --windows --arm64 --package
	@$(MAKE) --no-print-directory -j $(words $(CACHES)) --output-sync=target $(addprefix cache-,$(CACHES))

cache-web-libs:
	@$(WEB_ENV) bash scripts/build-web-libs.sh build-web/web-libs
cache-web-libs-st:
	@$(WEB_ENV) bash scripts/build-web-libs.sh --single-thread build-web/web-libs-st
cache-windows-libs:
	@bash scripts/build-windows-libs.sh build-windows/windows-libs
cache-arm64-sysroot:
	@bash scripts/arm64-sysroot.sh build-arm64/sysroot
# debootstrap needs root; without it the package tests that use the root are skipped.
cache-debian-root:
	@if [ "$$(id -u)" -eq 0 ]; then echo "Clean Debian root: $$(bash scripts/clean-debian-root.sh)"; fi

test-cold:
	$(MAKE) test COLD=1

cold-caches:
	rm -rf build-cold && mkdir -p build-cold/cache build-cold/npm

test-release: build
	cd build && $(CTEST) -LE package

deps-package:
	@bash scripts/install-deps.sh --package

# The packages played where a player would: unpacked here and in a clean
# Debian root, the .deb installed there with apt (tests/package).
test-package: deps-package build
	cd build && $(CTEST) -L package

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

# Linux on 64-bit ARM: Debian's cross compiler, Debian's arm64 libraries
# gathered into a sysroot in the user's cache (scripts/arm64-sysroot.sh), the
# game and the tests that run under qemu-aarch64 (label arm64).
deps-arm64:
	@bash scripts/install-deps.sh --arm64

ARM64_CMAKE = cmake -S . -B build-arm64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/aarch64-linux-gnu.cmake \
  -DKENGINE_SYSROOT=$(CURDIR)/build-arm64/sysroot -DKENGINE_WERROR=ON -DKENGINE_BENCH=OFF \
  -DKENGINE_CROSS_LABEL=arm64
arm64: deps-arm64
	@bash scripts/arm64-sysroot.sh build-arm64/sysroot
	@# The toolchain's flags reach the cache only when it is made: a changed
	@# toolchain file configures the build afresh.
	@[ -f build-arm64/build.ninja ] && [ build-arm64/CMakeCache.txt -nt cmake/toolchains/aarch64-linux-gnu.cmake ] || \
	  { rm -f build-arm64/CMakeCache.txt; $(ARM64_CMAKE); }
	cmake --build build-arm64 -j $(JOBS) --target wumblez cross_tests

test-arm64: arm64
	cd build-arm64 && $(CTEST) -L arm64

# CPack's packages of the game (cmake/KEnginePackage.cmake).
dist: dist-linux dist-arm64 windows-dist dist-web

dist-linux: deps deps-package
	@[ -f build/build.ninja ] || cmake --preset release
	cmake --build build -j $(JOBS) --target dist

dist-arm64: arm64
	cmake --build build-arm64 --target dist

deps-windows:
	@bash scripts/install-deps.sh --windows

# The Windows build: Debian's MinGW-w64 (posix threads), the C libraries
# built for Windows from Debian's sources by scripts/build-windows-libs.sh,
# the examples' assets and the icon from the native build's tools. Its tests
# run under Wine (label windows) in a prefix of the build folder.
windows: deps-windows build
	@bash scripts/build-windows-libs.sh build-windows/windows-libs
	@[ -f build-windows/build.ninja ] || cmake -S . -B build-windows -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DKENGINE_WERROR=ON \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/mingw-w64-x86_64.cmake \
	  -DKENGINE_WINDOWS_LIBS=$(CURDIR)/build-windows/windows-libs -DKENGINE_NATIVE_BUILD=$(CURDIR)/build
	cmake --build build-windows -j $(JOBS)

# dist/wumblez-VERSION-windows-x86_64.zip and -setup.exe (CPack: ZIP, NSIS).
windows-dist: windows
	cmake --build build-windows --target dist

test-windows: windows-dist
	cmake --build build -j $(JOBS) --target game_whole_test
	cd build-windows && $(CTEST) -L windows

# render_bench twice: on the AVX2 pixel loops (most players' processors have
# them, and its goals are set there) and on the best loops this one has.
bench: build
	@for b in build/bench/*_bench; do \
	  if [ "$${b##*/}" = render_bench ]; then \
	    echo "== $$b (AVX2 pixel loops)"; WUMBLEZ_GE_SIMD=avx2 $$b; \
	    echo "== $$b (the best pixel loops of this processor)"; $$b; \
	  else echo "== $$b"; $$b; fi; \
	done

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
	rm -rf build build-asan build-tsan build-fuzz build-web build-web-st build-arm64 build-windows build-cold dist
