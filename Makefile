# make run   - install what is missing, build, play the game (a headless demo without a display)
# make test  - install what is missing, build, run every test; then again under
#              AddressSanitizer + UndefinedBehaviorSanitizer, the threaded
#              tests under ThreadSanitizer, and every fuzz target for
#              FUZZ_SECONDS (clang, ASan + UBSan) on the kept corpus
JOBS ?= $(shell nproc)
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 300
FUZZ_SECONDS ?= 20

.PHONY: all deps build run test test-release test-asan test-tsan test-fuzz bench fuzz clean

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

test: test-release test-asan test-tsan test-fuzz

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

bench: build
	@for b in build/bench/*_bench; do echo "== $$b"; $$b; done

fuzz: deps
	@[ -f build-fuzz/build.ninja ] || cmake --preset fuzz
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

# A short run of every fuzz target, so that a regression in a reader fails
# here; long runs: scripts/fuzz-run.sh 1200 (see fuzz/README.md).
test-fuzz: fuzz
	scripts/fuzz-run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz
