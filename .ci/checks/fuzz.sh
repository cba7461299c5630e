#!/usr/bin/env bash
# Fuzzing with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer:
# every kept regression input is replayed, then each target runs for a
# bounded time from seeds made of the conformance vectors.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${TINTKERN_FUZZ_SECONDS:-20}
build=build-ci-fuzz
targets="fuzz_directory fuzz_table_load fuzz_colour_negotiation fuzz_series36 fuzz_series8 fuzz_series7 fuzz_halftone_rows"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTINTKERN_FUZZ=ON -DTINTKERN_WERROR=ON \
  -DTINTKERN_TESTS=OFF -DTINTKERN_TOOLS=OFF > /dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$(nproc)" --target $targets

rm -rf "$build/corpus" "$build/artifacts"
mkdir -p "$build/artifacts"
python3 fuzz/make_corpus.py tests/vectors "$build/corpus"
# Seeds from the sample store, made by the host tool's code in the plain
# build (the one the test stage made, else a fresh one).
seeds_build=${TINTKERN_SEEDS_BUILD:-build-ci-gcc}
[ -f "$seeds_build/CMakeCache.txt" ] || cmake -S . -B "$seeds_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build "$seeds_build" -j "$(nproc)" --target tintkern_store_seeds
"$seeds_build/tools/tintkern_store_seeds" "$build/corpus"
rm -rf "$build/corpus/store"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1"
for t in $targets; do
  regressions=fuzz/regressions/$t
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "-- $t: replaying $(ls "$regressions" | wc -l) kept inputs"
    "$build/fuzz/$t" "$regressions"/* > "$build/artifacts/$t-replay.log" 2>&1 ||
      { tail -n 60 "$build/artifacts/$t-replay.log"; exit 1; }
  fi
  mkdir -p "$build/corpus/$t"
  echo "-- $t: $seconds s from $(ls "$build/corpus/$t" | wc -l) seeds"
  if ! "$build/fuzz/$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" > "$build/artifacts/$t.log" 2>&1; then
    tail -n 80 "$build/artifacts/$t.log"
    echo "$t found a failing input; keep it under $regressions once fixed" >&2
    exit 1
  fi
  grep -E "^stat::(number_of_executed_units|new_units_added|peak_rss_mb)" "$build/artifacts/$t.log" | tr '\n' ' '
  echo
done
echo "Fuzzing: no failure"
