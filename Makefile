# Thin driver over CMake. `make run` starts the dialogue beside the sample data;
# `make test` builds and runs every test, normally and under the sanitizers.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
JOBS       ?= $(shell nproc)

.PHONY: all build run test test-normal test-sanitize clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/dftperiod

test-normal: build
	cd $(BUILD) && ctest --output-on-failure

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDFT_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure

test: test-normal test-sanitize

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
