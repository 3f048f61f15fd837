#!/usr/bin/env bash
# Builds the upgrader and runs it as far as it goes today.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${DBU_BUILD_DIR:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDBU_BUILD_TESTS=OFF -DDBU_BUILD_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)"
"$build/dbupgrader" "$@"
