# Thin front over CMake and CTest. Each target first runs tools/setup.sh, which
# installs the Debian packages it needs (and does nothing when they are there).
JOBS ?= $(shell nproc)
BUILD ?= build
RUN_BUILD ?= build-run
EXAMPLE ?= examples/1ubq_A.pxml
SETUP = bash tools/setup.sh

.PHONY: all build run test test-quick sanitize sanitize-thread fuzz bench tables format lint clean

all: build

build:
	@$(SETUP) test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the test suite or GoogleTest, in its own build folder.
run:
	@$(SETUP) run
	cmake -S . -B $(RUN_BUILD) -DCMAKE_BUILD_TYPE=Release -DKESTRELON_TESTS=OFF >/dev/null
	cmake --build $(RUN_BUILD) -j $(JOBS) --target kestrelon
	./$(RUN_BUILD)/kestrelon $(EXAMPLE)
	@echo "Energies: $(EXAMPLE).en"
	@echo "Model:    $(EXAMPLE).pdb"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything but the tests on Debian's data packages and outside checkers, and those that wait out
# the commit lock's deadline.
test-quick: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'realdata|slow'

sanitize:
	@$(SETUP) test
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKESTRELON_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS="-O1" >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Every test under ThreadSanitizer (not part of CI: the pool's threads are checked for races here).
sanitize-thread:
	@$(SETUP) test
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKESTRELON_SANITIZE_THREAD=ON \
	  -DCMAKE_CXX_FLAGS="-O1" >/dev/null
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --output-on-failure -j $(JOBS)

FUZZ_SECONDS ?= 60
fuzz:
	@$(SETUP) fuzz
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DKESTRELON_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1" >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_all.sh build-fuzz

# make bench [BASELINE=old-binary | BASELINE_REV=git-revision] [BENCH_LARGE=1] [KESTRELON_THREADS=N]
# (more settings in bench/run_all.sh)
bench:
	@$(SETUP) bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTRELON_BENCH=ON -DKESTRELON_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)
	JOBS=$(JOBS) ./bench/run_all.sh build-bench

tables:
	@$(SETUP) tables
	python3 tools/tables/build.py

# The sources in the house style (.clang-format); generated table data is left as generated.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
                 'fuzz/*.cpp' | grep -v '^src/tables/data/')
format:
	@$(SETUP) lint
	clang-format -i $(FORMAT_FILES)

# The checks of .clang-tidy over the program's sources (generated table data excluded).
lint:
	@$(SETUP) lint
	cmake -S . -B build-lint -DCMAKE_BUILD_TYPE=Release -DKESTRELON_TESTS=OFF \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	run-clang-tidy -p build-lint -j $(JOBS) -quiet '$(CURDIR)/src/(?!tables/data/).*'

clean:
	rm -rf $(BUILD) $(RUN_BUILD) build-sanitize build-tsan build-fuzz build-bench build-bench-base build-lint
