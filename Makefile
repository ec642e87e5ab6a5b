# The commands a newcomer needs. Everything is built under build/; the install tree that the
# engine runs from is build/tree.
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all deps build test check test-tsan demo bench install-tree clean format

all: build

deps:
	@tools/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

install-tree: build
	cmake --build $(BUILD) --target install-tree -j $(JOBS)

# Every suite through ctest, then the thread-pool suite again under ThreadSanitizer.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900
	$(MAKE) test-tsan

# The fast suites: every suite but the fuzzers and the end-to-end cases (ctest labels "fuzz" and
# "e2e"), for the edit-build-test loop.
check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900 -LE '^(fuzz|e2e)$$'

test-tsan: deps
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=Debug -DQUARNEL_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD)-tsan -j $(JOBS) --target tsan-suites
	cd $(BUILD)-tsan && ctest --output-on-failure -L tsan -j $(JOBS) --timeout 900

demo: install-tree
	tools/run-demo $(BUILD)

bench: build
	cmake --build $(BUILD) --target benchmarks -j $(JOBS)
	tools/run-bench $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD)-tsan
