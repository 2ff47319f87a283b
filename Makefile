# Thin front over CMake and CTest.
JOBS ?= $(shell nproc)
BUILD ?= build
EXAMPLE ?= examples/1ubq_A.pxml

.PHONY: all build run test sanitize fuzz bench tables clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/kestrelon $(EXAMPLE)
	@echo "Energies: $(EXAMPLE).en"
	@echo "Model:    $(EXAMPLE).pdb"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKESTRELON_SANITIZE=ON \
	  -DCMAKE_CXX_FLAGS="-O1" >/dev/null
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

FUZZ_SECONDS ?= 60
fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DKESTRELON_FUZZ=ON \
	  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1" >/dev/null
	cmake --build build-fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run_all.sh build-fuzz

# make bench [BASELINE=old-binary | BASELINE_REV=git-revision] [BENCH_LARGE=1] [KESTRELON_THREADS=N]
# (more settings in bench/run_all.sh)
bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTRELON_BENCH=ON -DKESTRELON_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)
	JOBS=$(JOBS) ./bench/run_all.sh build-bench

tables:
	python3 tools/tables/build.py

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench build-bench-base
