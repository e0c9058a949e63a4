# Thin wrapper over CMake and Ninja. `make run` starts a local logon,
# `make test` builds and runs every test, also under the sanitizers.
# `make` and `make install` build the door alone: the test and benchmark
# tools are needed only by the targets that use them.
BUILD      := build
ASAN_BUILD := build/asan
DEB_BUILD  := build/deb
CMAKE_ARGS := -G Ninja -DPOLLWICK_WERROR=ON
CTEST_ARGS := --output-on-failure --no-tests=error -j $(shell nproc)
PREFIX     ?= /usr/local
CLANG_FORMAT := clang-format-14
DOOR_ONLY  := -DPOLLWICK_TESTS=OFF -DPOLLWICK_BENCH=OFF

.PHONY: all deps configure test test-fast test-asan run bench clean format format-check install \
	uninstall deb fuzz soak cluster-test

all: configure
	cmake --build $(BUILD)

deps:
	@sh tools/deps.sh door

configure: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) $(CMAKE_ARGS) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo $(DOOR_ONLY)

# $(call with_option,NAME): the build configured with NAME on; a new build
# has the others off, an existing one keeps them as they were.
define with_option
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
		cmake -S . -B $(BUILD) $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(DOOR_ONLY) -D$(1)=ON; \
	elif ! grep -qs '^$(1):BOOL=ON' $(BUILD)/CMakeCache.txt; then \
		cmake -S . -B $(BUILD) -D$(1)=ON; fi
endef

test: test-fast test-asan format-check

# The benchmarks are built here too, so that a change cannot break one unseen.
test-fast:
	@sh tools/deps.sh door test bench
	$(call with_option,POLLWICK_TESTS)
	$(call with_option,POLLWICK_BENCH)
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) $(CTEST_ARGS)

# The sanitizer build also builds every fuzz target and replays its seeds.
test-asan:
	@sh tools/deps.sh door test
	@grep -qs '^POLLWICK_FUZZ:BOOL=ON' $(ASAN_BUILD)/CMakeCache.txt || \
		CXX=clang++ cmake -S . -B $(ASAN_BUILD) $(CMAKE_ARGS) -DCMAKE_BUILD_TYPE=Debug \
		-DPOLLWICK_SANITIZE=ON -DPOLLWICK_FUZZ=ON -DPOLLWICK_TESTS=ON
	cmake --build $(ASAN_BUILD)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) $(CTEST_ARGS)

run: all
	@mkdir -p $(BUILD)/run
	@cp -n examples/pollwick.cfg examples/menu.scr examples/menu.txt $(BUILD)/run/ 2>/dev/null || true
	cd $(BUILD)/run && ../pollwick pollwick.cfg LOCAL

# make install PREFIX=/usr DESTDIR=/tmp/stage: DESTDIR stages a package.
# The door is installed stripped; the build keeps its symbols.
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# Removes what `make install` puts there, with the same PREFIX and DESTDIR:
# the list is an install into a scratch directory. Of the directories, only
# the door's own (share/doc/pollwick and under it) go, and only when empty.
uninstall:
	@[ -f $(BUILD)/cmake_install.cmake ] || { echo "Nothing to uninstall from: build first."; exit 1; }
	@set -e; t=$$(mktemp -d); trap 'rm -rf "$$t"' EXIT; \
	DESTDIR="$$t" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null; \
	cd "$$t"; \
	find . ! -type d | while IFS= read -r f; do \
		if [ -e "$(DESTDIR)$${f#.}" ]; then rm -f "$(DESTDIR)$${f#.}"; echo "Removed $(DESTDIR)$${f#.}"; fi; \
	done; \
	find . -depth -type d -path '*/pollwick*' | while IFS= read -r d; do \
		rmdir "$(DESTDIR)$${d#.}" 2>/dev/null || true; done

# A Debian package from a door-only build of its own, stripped when packed:
# build/deb/pollwick_*.deb.
deb:
	@sh tools/deps.sh door deb
	@[ -f $(DEB_BUILD)/build.ninja ] || cmake -S . -B $(DEB_BUILD) $(CMAKE_ARGS) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo $(DOOR_ONLY)
	cmake --build $(DEB_BUILD)
	cd $(DEB_BUILD) && cpack -G DEB
	@ls $(DEB_BUILD)/pollwick_*.deb

bench:
	@sh tools/deps.sh door bench
	$(call with_option,POLLWICK_BENCH)
	cmake --build $(BUILD)
	@for b in $(BUILD)/bench/*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; $$b; done

format:
	@sh tools/deps.sh format
	$(CLANG_FORMAT) -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that `make format` would change.
format-check:
	@sh tools/deps.sh format
	$(CLANG_FORMAT) --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# Builds the libFuzzer targets with clang and runs each for FUZZ_TIME
# seconds from its seeds in fuzz/corpus/NAME; what they find stays in
# $(FUZZ_BUILD)/corpus, crashes in $(FUZZ_BUILD)/artifacts. `make test` only
# replays the seeds, once each, in the sanitizer build.
FUZZ_BUILD ?= $(BUILD)/fuzz
FUZZ_TIME  ?= 20
fuzz:
	@sh tools/deps.sh door fuzz
	@[ -f $(FUZZ_BUILD)/build.ninja ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_ARGS) \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DPOLLWICK_FUZZ=ON -DPOLLWICK_TESTS=OFF -DPOLLWICK_BENCH=OFF
	cmake --build $(FUZZ_BUILD)
	@set -e; out=$(abspath $(FUZZ_BUILD)); mkdir -p $$out/artifacts; \
	for f in $$out/fuzzers/fuzz_*; do \
		name=$${f##*/fuzz_}; echo "== $$name"; mkdir -p $$out/corpus/$$name; \
		$$f -max_total_time=$(FUZZ_TIME) -timeout=10 -print_final_stats=1 \
			-artifact_prefix=$$out/artifacts/$$name- $$out/corpus/$$name $(CURDIR)/fuzz/corpus/$$name \
			2>$$out/$$name.log || { tail -40 $$out/$$name.log; exit 1; }; \
		grep -E '^stat::number_of_executed_units' $$out/$$name.log; \
	done

# Kills a random node every few hundred milliseconds while SOAK_NODES nodes
# vote, change votes, add choices, create and delete booths for SOAK_TIME
# seconds, then checks every booth file and prints the counts. Not part of test.
SOAK_TIME  ?= 60
SOAK_NODES ?= 8
soak: all
	$(BUILD)/soak $(SOAK_TIME) $(SOAK_NODES)

# The soak and `pollwick fscheck` across two mounts of one GlusterFS volume
# started here, one client killed mid-run; needs root and FUSE, else skipped.
# CLUSTER_TIME (seconds, default 40) and CLUSTER_NODES (8) as for soak.
cluster-test: all
	bash tools/cluster-test.sh $(BUILD)

clean:
	rm -rf $(BUILD)
