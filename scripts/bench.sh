#!/usr/bin/env bash
# Builds the benchmarks in Release and prints every ratio they measure in one table: the
# median and the spread (lowest to highest) of repeated runs. Each ratio compares a form of
# the work with its plain baseline, measured in the same run.
# Usage: bash scripts/bench.sh [REPETITIONS]   (default 5; more give a steadier median)
set -euo pipefail
cd "$(dirname "$0")/.."
repetitions=${1:-5}
bash scripts/install-deps.sh
build=${DBU_BENCH_BUILD_DIR:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DDBU_SANITIZE=OFF -DDBU_BUILD_TESTS=ON \
  -DDBU_BUILD_BENCH=ON >/dev/null
# Every benchmark program that bench/ defines, and no other: a program left in the build
# folder by an earlier tree would report stale figures.
mapfile -t targets < <(sed -n 's/^add_executable(\([A-Za-z0-9_]*\).*/\1/p' bench/*/CMakeLists.txt | sort)
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"
out="$build/bench-results"
rm -rf "$out"
mkdir -p "$out"
for name in "${targets[@]}"; do
  program=$(find "$build/bench" -type f -executable -name "$name" | head -n 1)
  echo "Running $name ($repetitions repetitions)..." >&2
  "$program" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=false \
    --benchmark_format=json --benchmark_out="$out/$name.json" --benchmark_out_format=json >/dev/null
done
python3 scripts/bench_table.py "$out"/*.json
