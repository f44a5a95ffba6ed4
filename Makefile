# Velkor: the user's entry point.  `make run` builds and starts the engine, `make test` runs every test.
JOBS      ?= $(shell nproc)
BUILD     := build
CMAKE_GEN := -G Ninja
PORTABLE  ?= 0
comma     := ,

# Debian packages each target needs.
PKGS_BUILD := cmake g++ ninja-build libgaviotatb-dev gaviotatb
PKGS_TEST  := $(PKGS_BUILD) googletest libgtest-dev stockfish gnuchess-book polyglot \
              toga2 glaurung fairymax phalanx clang libclang-rt-14-dev valgrind
PKGS_BENCH := $(PKGS_BUILD) libbenchmark-dev

# Installs missing packages when run as root, otherwise names the one line to run and stops.
define ensure_packages
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || exit 1; \
	  else \
	    echo "Velkor needs some Debian packages. Run:"; echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi
endef

# configure(dir, extra cmake flags)
define configure
	cmake -S . -B $(BUILD)/$(1) $(CMAKE_GEN) -DVELKOR_PORTABLE=$(if $(filter 1,$(PORTABLE)),ON,OFF) $(2) >/dev/null
endef

.PHONY: all build run test bench soak clean deps-build deps-test deps-bench test-release test-asan test-tsan \
        fuzz fuzz-build test-fuzz

all: build

deps-build:
	$(call ensure_packages,$(PKGS_BUILD))
deps-test:
	$(call ensure_packages,$(PKGS_TEST))
deps-bench:
	$(call ensure_packages,$(PKGS_BENCH))

build: deps-build
	$(call configure,release,-DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF)
	cmake --build $(BUILD)/release -j $(JOBS)
	@echo "The engine is $(BUILD)/release/velkor"

# The engine always ends with status 1, which is no failure of the build.
run: build
	@cd $(BUILD)/release && ./velkor || true

test: deps-test test-release test-asan test-tsan test-fuzz

test-release:
	$(call configure,test,-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(BUILD)/test -j $(JOBS)
	ctest --test-dir $(BUILD)/test -j $(JOBS) --output-on-failure

test-asan:
	$(call configure,asan,-DCMAKE_BUILD_TYPE=Release -DVELKOR_SANITIZE=address$(comma)undefined)
	cmake --build $(BUILD)/asan -j $(JOBS)
	ctest --test-dir $(BUILD)/asan -j $(JOBS) --output-on-failure

# The tests that start the engine thread, under ThreadSanitizer.
test-tsan:
	$(call configure,tsan,-DCMAKE_BUILD_TYPE=Release -DVELKOR_SANITIZE=thread)
	cmake --build $(BUILD)/tsan -j $(JOBS)
	ctest --test-dir $(BUILD)/tsan -j $(JOBS) --output-on-failure -L 'frame|protocol|play'

bench: deps-bench
	$(call configure,bench,-DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_BENCH=ON)
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; (cd $(BUILD)/bench && ./$$(basename $$b)) || exit 1; done

# The libFuzzer targets of fuzz/, built with clang under AddressSanitizer and UBSan. They run
# side by side; each starts from its seeds in fuzz/corpus/ and keeps what it finds in the
# build folder, and a crash, hang or leak leaves its input in build/fuzz/artifacts/.
FUZZERS   := input_loop set_position book settings
FUZZ_TIME ?= 600

fuzz-build:
	$(call configure,fuzz,-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_FUZZ=ON)
	cmake --build $(BUILD)/fuzz -j $(JOBS)

# run_fuzzers(seconds for each)
define run_fuzzers
	@mkdir -p $(BUILD)/fuzz/artifacts; pids=""; \
	for t in $(FUZZERS); do \
	  mkdir -p $(BUILD)/fuzz/corpus/$$t; \
	  dict=""; if [ -f fuzz/$$t.dict ]; then dict="-dict=fuzz/$$t.dict"; fi; \
	  $(BUILD)/fuzz/fuzz_$$t -max_total_time=$(1) -timeout=60 -rss_limit_mb=4096 -max_len=8192 $$dict \
	    -artifact_prefix=$(BUILD)/fuzz/artifacts/$$t- $(BUILD)/fuzz/corpus/$$t fuzz/corpus/$$t \
	    >$(BUILD)/fuzz/$$t.log 2>&1 & pids="$$pids $$!"; \
	done; \
	failed=""; set -- $$pids; for t in $(FUZZERS); do \
	  if wait $$1; then echo "fuzz_$$t: $$(grep -o 'Done [0-9]* runs in [0-9]* second(s)' $(BUILD)/fuzz/$$t.log)"; \
	  else failed="$$failed $$t"; echo "fuzz_$$t FAILED, see $(BUILD)/fuzz/$$t.log:"; tail -n 40 $(BUILD)/fuzz/$$t.log; fi; \
	  shift; \
	done; \
	test -z "$$failed"
endef

# `make fuzz` runs every fuzzer for FUZZ_TIME seconds; `make test` for a minute each.
fuzz: deps-test fuzz-build
	$(call run_fuzzers,$(FUZZ_TIME))

test-fuzz: fuzz-build
	$(call run_fuzzers,60)

# Many refereed games at fast time controls against Debian engines; VELKOR_SOAK_GAMES=N for another count.
soak: deps-test
	$(call configure,test,-DCMAKE_BUILD_TYPE=Release)
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ./test_play --gtest_also_run_disabled_tests --gtest_filter='Soak.*'

clean:
	rm -rf $(BUILD)
