# Two commands do everything on a fresh machine:
#   make demo   builds everything and runs the main job
#   make test   builds everything and runs the tests
#   make bench  builds the library as shipped and prints the speed table
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
# Extra configure arguments, e.g. CMAKE_ARGS=-DTINTKERN_WERROR=ON
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps build demo test bench asan clean

all: build

deps:
	@bash scripts/setup.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@if [ -x $(BUILD)/tools/tintkern ]; then \
	  $(BUILD)/tools/tintkern demo --out demo-out --force; \
	else \
	  $(BUILD)/examples/colour_example; \
	fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTKERN_BENCH=ON -DTINTKERN_TESTS=OFF
	cmake --build build-bench -j $(JOBS) --target tintkern_page_bench
	build-bench/bench/tintkern_page_bench

asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTINTKERN_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan build-bench
