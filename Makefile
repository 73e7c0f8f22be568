# Thin driver over CMake (CMakePresets.json holds the same builds for IDEs and
# `cmake --preset`); the configure summary says what a build left out. `make run` starts the dialogue beside the sample data;
# `make test` builds and runs every test, normally and under the sanitizers.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
JOBS       ?= $(shell nproc)

FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all build run deps test test-normal test-sanitize test-tsan check-long fuzz bench plots clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/dftperiod

test-normal:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDFT_TESTS=ON -DDFT_COMPANION=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDFT_SANITIZE=ON -DDFT_TESTS=ON -DDFT_COMPANION=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The double-precision sine and cosine against the extended ones on 10^9
# pairs or more (CHECK_PAIRS drawn, a few of them beyond the total-loss limit),
# under a minute on 8 threads.
CHECK_PAIRS ?= 1.1e9
check-long:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDFT_TESTS=ON -DDFT_COMPANION=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target fast_trig_check
	$(BUILD)/tests/fast_trig_check $(CHECK_PAIRS)

# The tests that run threads (the test preset's list), under ThreadSanitizer.
test-tsan:
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

# The Debian packages the tests use, installed when missing (or the command printed).
deps:
	tools/install-deps test

# Both halves run whatever the first gives; make then fails if either failed.
test: deps
	@normal=0; sanitize=0; \
	$(MAKE) test-normal || normal=$$?; \
	$(MAKE) test-sanitize || sanitize=$$?; \
	if [ $$normal -ne 0 ] || [ $$sanitize -ne 0 ]; then \
	  echo "make test: failed:$$( [ $$normal -eq 0 ] || echo ' the normal build'; )$$( [ $$sanitize -eq 0 ] || echo ' the sanitizer build'; )" >&2; \
	  exit 1; \
	fi

# End-to-end speed and memory against the arithmetic's own floor.
# The sweep on every thread count against one thread, its floors and its
# peers; then the companion's prewhitening beside its peer. The peers run
# when Debian's python3-astropy and python3-numpy are installed. Then many
# series at once: dftkit batch, the Dask map and astropy (bench/survey_bench.py).
# The stopping rule's false-alarm and recovery rates (bench/detection_rates).
# PREVIOUS_RELEASE, built from git into $(BUILD)/previous-release, is timed
# beside this build on the same data sets, one core and all cores.
PREVIOUS_RELEASE ?= ac43854
bench: build
	JOBS=$(JOBS) tools/build-release $(PREVIOUS_RELEASE) $(BUILD)/previous-release companion
	$(BUILD)/bench/dftbench $(BUILD)/dftperiod 3 $(BUILD)/previous-release/dftperiod $(PREVIOUS_RELEASE)
	@if [ -x $(BUILD)/bench/spectrum_bench ]; then $(BUILD)/bench/spectrum_bench; fi
	@if [ -x $(BUILD)/bench/prewhiten_bench ]; then $(BUILD)/bench/prewhiten_bench $(BUILD)/dftkit \
	  $(BUILD)/previous-release/dftkit $(PREVIOUS_RELEASE); \
	else echo "make bench: skipped: $$(sed -n 's/^prewhiten_bench: //p' $(BUILD)/left-out.txt)"; fi
	@if [ -x $(BUILD)/bench/dftkit_bench ]; then $(BUILD)/bench/dftkit_bench $(BUILD)/dftkit; fi
	@if [ -x $(BUILD)/bench/detection_rates ]; then $(BUILD)/bench/detection_rates; fi
	@if [ -d $(BUILD)/python/dftperiod ]; then /usr/bin/python3 bench/survey_bench.py $(BUILD); \
	else echo "make bench: survey benchmark skipped: the Python module is not built"; fi

# Every fuzz target for FUZZ_SECONDS (clang with libFuzzer).
fuzz:
	tools/install-deps fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDFT_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The guide's pictures and tables of the sample data set: the dialogue writes
# the spectrum and phase files in examples/, dftkit draws them into docs/ and
# prewhitens the data set itself; docs/pictures.versions records what drew the
# pictures (tools/check-docs compares them byte for byte only on the same).
plots: build
	@[ -x $(BUILD)/dftkit ] || { echo "make plots: $$(sed -n 's/^dftkit: //p' $(BUILD)/left-out.txt)" >&2; exit 1; }
	mkdir -p docs
	cd examples && printf 'ESTEL.DAT\n200\nESPECTRE.DAT\n500\nS\nFASE.DAT\nN\n' \
	  | ../$(BUILD)/dftperiod >/dev/null
	cd examples && ../$(BUILD)/dftkit spectrum ESPECTRE.DAT -o ../docs/spectrum.png
	cd examples && period=$$(../$(BUILD)/dftkit peaks ESPECTRE.DAT --top 1 | awk 'NR == 3 { print $$6 }') \
	  && ../$(BUILD)/dftkit phase FASE.DAT --period "$$period" --invert-y -o ../docs/phase.png
	cd examples && ../$(BUILD)/dftkit peaks ESPECTRE.DAT >../docs/peaks.txt
	cd examples && ../$(BUILD)/dftkit prewhiten ESTEL.DAT --plot ../docs/prewhiten.png >../docs/prewhiten.txt
	tools/picture-versions >docs/pictures.versions

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) build-tsan build-release
