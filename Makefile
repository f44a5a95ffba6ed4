# Velkor: the user's entry point.  `make run` builds and starts the engine, `make test` runs every test.
JOBS      ?= $(shell nproc)
BUILD     := build
# Ninja when it is there, Make otherwise; a folder keeps the generator it was first configured with.
CMAKE_GEN := $(if $(shell command -v ninja),-G Ninja,-G "Unix Makefiles")
PORTABLE  ?= 0
# PGO=1: a profile-guided release build (g++ only). It is off by default: measured, it gains too
# little over link-time optimisation alone to pay for a second build and a training run
# (docs/building.md, "Build speed").
PGO       ?= 0
PGO_DIR   := $(abspath $(BUILD))/pgo
PREFIX    ?= /usr/local
comma     := ,

# What make uninstall removes under PREFIX: the engine and its manual page, which make install
# puts there, and the KPK bitbase file that older versions installed beside them.
INSTALLED := bin/velkor share/man/man6/velkor.6 share/velkor/kpk.bit

# The run the profile-guided build learns from, in the instrumented engine's build folder.
PGO_TRAINING := ./velkor bench </dev/null

# Flags of the release build, which make bench measures too.
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_LTO=ON \
                 $(if $(filter 1,$(PGO)),-DVELKOR_PGO=use -DVELKOR_PGO_DIR=$(PGO_DIR),-DVELKOR_PGO=)

# Debian packages that make run, check, test and bench install; make build uses what is there.
PKGS_BUILD := cmake $(if $(findstring clang,$(CXX)),clang,g++) ninja-build libgaviotatb-dev gaviotatb libfathom-dev
PKGS_TEST  := $(PKGS_BUILD) googletest libgtest-dev stockfish gnuchess-book polyglot \
              toga2 glaurung fairymax phalanx clang libclang-rt-14-dev valgrind fathom \
              python3-torch python3-numpy
PKGS_BENCH := $(PKGS_BUILD) libbenchmark-dev
# make format and format-check; CI checks the formatting too.
PKGS_FORMAT := clang-format
PKGS_TEST   += $(PKGS_FORMAT)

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

# configure(dir, extra cmake flags); a CXX from the environment or the command line is the compiler.
define configure
	cmake -S . -B $(BUILD)/$(1) $(if $(wildcard $(BUILD)/$(1)/CMakeCache.txt),,$(CMAKE_GEN)) \
	  $(if $(filter environment command line,$(origin CXX)),-DCMAKE_CXX_COMPILER="$(CXX)") \
	  -DVELKOR_PORTABLE=$(if $(filter 1,$(PORTABLE)),ON,OFF) $(2) >/dev/null
endef

# The test build, which make check shares with make test; its warnings are errors on every machine.
TEST_FLAGS := -DCMAKE_BUILD_TYPE=Release -DVELKOR_WERROR=ON

.PHONY: all build run test check check-minimal bench soak clean deps-build deps-test deps-bench test-release test-asan test-tsan \
        fuzz fuzz-build test-fuzz pgo-profile install uninstall

all: build

deps-build:
	$(call ensure_packages,$(PKGS_BUILD))
deps-test:
	$(call ensure_packages,$(PKGS_TEST))
deps-bench:
	$(call ensure_packages,$(PKGS_BENCH))

# EXE=path (OpenBench's convention) puts a copy of the engine at path.
build: $(if $(filter 1,$(PGO)),pgo-profile)
	$(call configure,release,$(RELEASE_FLAGS))
	cmake --build $(BUILD)/release -j $(JOBS)
ifeq ($(EXE),)
	@echo "The engine is $(BUILD)/release/velkor"
else
	@mkdir -p $(dir $(EXE))
	@[ $(EXE) -ef $(BUILD)/release/velkor ] || cp $(BUILD)/release/velkor $(EXE)
	@echo "The engine is $(EXE)"
endif

# The instrumented engine, trained afresh whenever it was rebuilt; old profile files go first, so
# no profile of older code is ever read.
pgo-profile:
	$(call configure,pgo-gen,-DCMAKE_BUILD_TYPE=Release -DVELKOR_TESTS=OFF -DVELKOR_LTO=ON \
	  -DVELKOR_PGO=generate -DVELKOR_PGO_DIR=$(PGO_DIR))
	cmake --build $(BUILD)/pgo-gen -j $(JOBS)
	@if [ ! $(PGO_DIR)/trained -nt $(BUILD)/pgo-gen/velkor ]; then \
	  echo "Training the profile-guided build"; rm -rf $(PGO_DIR) && mkdir -p $(PGO_DIR) && \
	  (cd $(BUILD)/pgo-gen && $(PGO_TRAINING)) >$(BUILD)/pgo-gen/training.log 2>&1 && touch $(PGO_DIR)/trained || \
	  { echo "The training run failed, see $(BUILD)/pgo-gen/training.log"; exit 1; }; \
	fi

# Installs what make build made (building it first if it is not there), so that
# `make && sudo make install` leaves the build folder to its owner.
install:
	@[ -x $(BUILD)/release/velkor ] || $(MAKE) build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)/release --prefix $(PREFIX) --strip

uninstall:
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/,$(INSTALLED))
	@rmdir $(DESTDIR)$(PREFIX)/share/velkor 2>/dev/null || true

run: deps-build
	@$(MAKE) --no-print-directory build
	@cd $(BUILD)/release && ./velkor

test: deps-test test-release test-asan test-tsan check-minimal test-fuzz

# unit_tests(dir, extra cmake flags): an optimised build and its tests, without the refereed games,
# valgrind, the standalone build and the network pipeline (datagen, train.py, loading the net); each
# test alone, and each test program whole in one process.
define unit_tests
	$(call configure,$(1),$(TEST_FLAGS) $(2))
	cmake --build $(BUILD)/$(1) -j $(JOBS)
	ctest --test-dir $(BUILD)/$(1) -j $(JOBS) --output-on-failure -LE 'play|memcheck|standalone|pipeline'
endef

# The inner loop, without the sanitizers or the fuzzers.
check: deps-test
	$(call unit_tests,test)

# The same for a build without the optional libraries, as a machine that lacks them makes it.
check-minimal: deps-test
	$(call unit_tests,minimal,-DVELKOR_OPTIONAL_LIBS=OFF)

test-release:
	$(call configure,test,$(TEST_FLAGS))
	cmake --build $(BUILD)/test -j $(JOBS)
	ctest --test-dir $(BUILD)/test -j $(JOBS) --output-on-failure

test-asan:
	$(call configure,asan,-DCMAKE_BUILD_TYPE=Release -DVELKOR_SANITIZE=address$(comma)undefined)
	cmake --build $(BUILD)/asan -j $(JOBS)
	ctest --test-dir $(BUILD)/asan -j $(JOBS) --output-on-failure -LE 'standalone|whole|pipeline'

# The tests that start the engine thread, under ThreadSanitizer.
test-tsan:
	$(call configure,tsan,-DCMAKE_BUILD_TYPE=Release -DVELKOR_SANITIZE=thread)
	cmake --build $(BUILD)/tsan -j $(JOBS)
	ctest --test-dir $(BUILD)/tsan -j $(JOBS) --output-on-failure -L 'frame|protocol|play'

bench: deps-bench $(if $(filter 1,$(PGO)),pgo-profile)
	$(call configure,bench,$(RELEASE_FLAGS) -DVELKOR_BENCH=ON)
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; (cd $(BUILD)/bench && ./$$(basename $$b)) || exit 1; done

# Each bench signature against the first line of the commit log from HEAD back that quotes it
# ("Bench: N" for velkor bench, "Bench Modern: N" for velkor bench modern, "Bench Network: N" for
# velkor bench network), so that a change of either search or of the network cannot land without
# its new count.
# bench_check(the line's label, the words after velkor): sets status to 1 when they differ.
define bench_check
expected=$$(git log --format=%B 2>/dev/null | sed -n 's/^ *$(1): *\([0-9][0-9]*\).*/\1/p' | head -n 1); \
if [ -z "$$expected" ]; then \
  echo "bench-check: no \"$(1): N\" line in the commit log (not a git checkout, or a clone without history)"; \
  status=1; \
else \
  actual=$$(cd $(BUILD)/release && ./velkor $(2) </dev/null 2>&1 | sed -n 's/^\([0-9][0-9]*\) nodes .*/\1/p' | tail -n 1); \
  if [ "$$actual" != "$$expected" ]; then \
    echo "bench-check: velkor $(2) counts $${actual:-no} nodes, the commit log says $(1): $$expected"; status=1; \
  else \
    echo "bench-check: velkor $(2): $$actual nodes, as the commit log says"; \
  fi; \
fi;
endef

.PHONY: bench-check
bench-check: build
	@status=0; \
	$(call bench_check,Bench,bench) \
	$(call bench_check,Bench Modern,bench modern) \
	$(call bench_check,Bench Network,bench network) \
	exit $$status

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
	$(call configure,test,$(TEST_FLAGS))
	cmake --build $(BUILD)/test -j $(JOBS)
	cd $(BUILD)/test && ./test_play --gtest_also_run_disabled_tests --gtest_filter='Soak.*'

# The sources kept in the style of .clang-format.
FORMATTED = $(shell find src tests bench fuzz tools -name '*.cpp' -o -name '*.h' | sort)

.PHONY: format format-check
format:
	$(call ensure_packages,$(PKGS_FORMAT))
	clang-format -i $(FORMATTED)

format-check:
	$(call ensure_packages,$(PKGS_FORMAT))
	@unformatted=""; for f in $(FORMATTED); do clang-format "$$f" | cmp -s "$$f" - || unformatted="$$unformatted $$f"; done; \
	if [ -n "$$unformatted" ]; then \
	  echo "Not formatted as .clang-format says (make format formats them):"; \
	  for f in $$unformatted; do echo "  $$f"; done; exit 1; \
	fi

clean:
	rm -rf $(BUILD)
