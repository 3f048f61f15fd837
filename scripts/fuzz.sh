#!/usr/bin/env bash
# Builds the libFuzzer target (clang, ASan, UBSan) in its own folder and fuzzes the local
# engine's T-SQL for the given seconds (default 60). Findings go to $build/findings; the
# corpus grows in $build/corpus from run to run. Extra arguments go to libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=${DBU_FUZZ_BUILD_DIR:-build/fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDBU_BUILD_FUZZ=ON -DDBU_BUILD_TESTS=OFF -DDBU_BUILD_BENCH=OFF
fi
cmake --build "$build" --parallel "${DBU_FUZZ_JOBS:-4}" --target tsql_fuzz
rm -rf "$build/seeds"
python3 fuzz/seeds.py . "$build/seeds"
mkdir -p "$build/corpus" "$build/findings"
# The scratch servers live in memory when it can: each input gets a fresh copy.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export DBU_FUZZ_LOG=${DBU_FUZZ_LOG:-$PWD/$build/findings/findings.log}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$build/fuzz/tsql_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len=4096 \
  -dict=fuzz/tsql.dict -artifact_prefix="$build/findings/" -print_final_stats=1 \
  "$@" "$build/corpus" "$build/seeds"
