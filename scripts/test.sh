#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers and runs every test,
# then runs every fuzz target with a fixed seed and number of inputs (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${DBU_BUILD_DIR:-build/asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDBU_SANITIZE=ON -DDBU_BUILD_BENCH=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build "$build" --parallel "$(nproc)"
# The style and clang-tidy's checks on what the last commit and the uncommitted change touch.
lint_status=0
bash scripts/lint.sh "$build" || lint_status=$?
mkdir -p "$build/test-artifacts"
# One X server for the tests that need a real display; the rest run offscreen.
set +e
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" --timeout 600 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
# Every fuzz target in its own clang build (scripts/fuzz.sh all): a fixed seed and a fixed
# number of inputs each, so that every run of the test command tries the same ones.
fuzz_status=0
bash scripts/fuzz.sh all "${DBU_FUZZ_SECONDS:-300}" -seed=1 -runs="${DBU_FUZZ_RUNS:-6000}" > "$build/fuzz.log" 2>&1 || fuzz_status=$?
grep -E '^(=== fuzz target|stat::number_of_executed_units|stat::peak_rss_mb|Done)' "$build/fuzz.log" || true
[ "$fuzz_status" -eq 0 ] || { echo "fuzzing found a fault or a target did not build: see $build/fuzz.log"; tail -n 40 "$build/fuzz.log"; }
# CTest's summary line closes the run, after the list of skipped tests.
grep -E '^[0-9]+% tests passed' "$build/ctest.log" | tail -n 1
[ "$status" -ne 0 ] || status=$fuzz_status
[ "$status" -ne 0 ] || status=$lint_status
exit "$status"
