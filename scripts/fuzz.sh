#!/usr/bin/env bash
# Builds libFuzzer targets (clang, ASan, UBSan) in their own folder and fuzzes each for the
# given seconds (default 60):
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [libFuzzer arguments...]
# TARGET is one of the names below (no TARGET, or a number first: tsql, the local engine's
# T-SQL). Findings go to $build/findings; each target's corpus grows in $build from run to run.
# With all, every target runs, one after another, and the exit status is not zero when any
# failed to build or found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=(tsql batch_split placeholder macro manifest datasources settings commandline dialog_template tds)
target=tsql
if [ $# -gt 0 ] && ! [[ "$1" =~ ^[0-9]+$ ]]; then
  target=$1
  shift
fi
seconds=${1:-60}
shift || true
if [ "$target" = all ]; then
  selected=("${targets[@]}")
elif [[ " ${targets[*]} " == *" $target "* ]]; then
  selected=("$target")
else
  echo "fuzz.sh: no target $target (one of: ${targets[*]} all)" >&2
  exit 2
fi
build=${DBU_FUZZ_BUILD_DIR:-build/fuzz}
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDBU_BUILD_FUZZ=ON -DDBU_BUILD_TESTS=OFF -DDBU_BUILD_BENCH=OFF
fi
mkdir -p "$build/findings"
# The scratch servers and files live in memory when it can: each input gets a fresh copy.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export DBU_FUZZ_LOG=${DBU_FUZZ_LOG:-$PWD/$build/findings/findings.log}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The seeds of a target other than tsql: its near misses in fuzz/seeds/NAME, and the real
# files of that kind.
lay_seeds() {
  local name=$1 out=$2 file
  rm -rf "$out"
  mkdir -p "$out"
  cp fuzz/seeds/"$name"/* "$out"/
  case $name in
    batch_split) cp resources/sql/*.sql demo/DemoData.sql "$out"/ ;;
    placeholder)
      # A flags byte of zero and a database name before each script.
      for file in resources/sql/*.sql demo/DemoData.sql; do
        { printf '\0Quillex\n'; cat "$file"; } > "$out/script-$(basename "$file")"
      done ;;
    manifest) cp demo/DatabaseUpgrades.xml "$out"/
      for file in tests/plan/fixtures/manifests/*.xml tests/apputil/fixtures/manifest.xml; do
        cp "$file" "$out/fixture-$(basename "$(dirname "$file")")-$(basename "$file")"
      done ;;
    settings) cp tests/platform/fixtures/crlf.txt "$out"/ ;;
    dialog_template) cp resources/dialogs/*.xml "$out"/ ;;
  esac
}

# The dictionary of a target, with XML's marks for those that read XML.
lay_dictionary() {
  local name=$1 out=$2
  cat "fuzz/$name.dict" > "$out"
  case $name in
    manifest|datasources|dialog_template) cat fuzz/xml.dict >> "$out" ;;
  esac
}

status=0
for name in "${selected[@]}"; do
  echo "=== fuzz target $name"
  if ! cmake --build "$build" --parallel "${DBU_FUZZ_JOBS:-4}" --target "${name}_fuzz"; then
    echo "=== fuzz target $name did not build"
    status=1
    continue
  fi
  if [ "$name" = tsql ]; then
    # The first target's folders as they always were, so that grown corpora stay in use.
    seeds=$build/seeds corpus=$build/corpus dict=fuzz/tsql.dict prefix=$build/findings/ timeout=30
    rm -rf "$seeds"
    python3 fuzz/seeds.py . "$seeds"
  else
    seeds=$build/seeds-$name corpus=$build/corpus-$name dict=$build/$name.dict prefix=$build/findings/$name- timeout=10
    lay_seeds "$name" "$seeds"
    lay_dictionary "$name" "$dict"
  fi
  mkdir -p "$corpus"
  if ! "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=4096 \
      -dict="$dict" -artifact_prefix="$prefix" -print_final_stats=1 "$@" "$corpus" "$seeds"; then
    echo "=== fuzz target $name found a fault"
    status=1
  fi
done
exit "$status"
