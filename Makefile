# The README's commands. Every target that builds first runs scripts/bootstrap,
# so a fresh Debian 12 machine needs nothing else.

JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 20
CMAKE_GEN    := -G Ninja
BUILD        := build

.PHONY: all bootstrap test test-release test-asan test-tsan test-fuzz fuzz-long bench demo presets format install-lv2

all: test

bootstrap:
	@scripts/bootstrap

# Release build with warnings as errors, then the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the concurrency tests under
# ThreadSanitizer, and a bounded run of every fuzz target.
test: bootstrap
	@$(MAKE) --no-print-directory test-release test-asan test-tsan test-fuzz

test-release:
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLN_WERROR=ON
	cmake --build $(BUILD)/release -j $(JOBS)
	ctest --test-dir $(BUILD)/release --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DQLN_WERROR=ON \
	  -DQLN_SANITIZE=address
	cmake --build $(BUILD)/asan -j $(JOBS)
	ctest --test-dir $(BUILD)/asan --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B $(BUILD)/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLN_WERROR=ON \
	  -DQLN_SANITIZE=thread
	cmake --build $(BUILD)/tsan -j $(JOBS) --target qln_concurrency_tests
	ctest --test-dir $(BUILD)/tsan --output-on-failure -j $(JOBS) -L concurrency

$(BUILD)/fuzz/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQLN_FUZZ=ON -DQLN_TESTS=OFF

test-fuzz: $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	tools/run-fuzzers $(BUILD)/fuzz $(FUZZ_SECONDS)

# The same fuzzers for ten minutes each.
fuzz-long: $(BUILD)/fuzz/build.ninja
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	tools/run-fuzzers $(BUILD)/fuzz 600

bench: bootstrap
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DQLN_TESTS=OFF -DQLN_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	tools/run-benchmarks $(BUILD)/bench

# The demo signal rendered through the module by emberline-host, written as
# demo-out.wav here; shares the release build with test-release.
demo: bootstrap
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLN_WERROR=ON
	cmake --build $(BUILD)/release -j $(JOBS) --target emberline_module emberline-host
	$(BUILD)/release/tools/emberline-host/emberline-host demo demo-out.wav

# The LV2 bundle, copied to the user's LV2 folder where hosts look for it.
install-lv2: bootstrap
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLN_WERROR=ON
	cmake --build $(BUILD)/release -j $(JOBS) --target emberline_lv2_bundle
	mkdir -p $(HOME)/.lv2
	rm -rf $(HOME)/.lv2/Emberline.lv2
	cp -r $(BUILD)/release/lv2/Emberline.lv2 $(HOME)/.lv2/

# The factory bank and the triode-model store, as text in display units.
presets: bootstrap
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLN_WERROR=ON
	@cmake --build $(BUILD)/release -j $(JOBS) --target emberline_resources_print_banks \
	  | grep -v '^\['

format:
	find libqln tests bench tools Emberline \( -name '*.h' -o -name '*.cpp' \) -print0 \
	  | xargs -0 -r clang-format -i
