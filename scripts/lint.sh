#!/usr/bin/env bash
# On the C++ files that the last commit or the uncommitted change touches: the one style
# (.clang-format), and clang-tidy's bug-prone and performance checks (.clang-tidy) with the
# compile commands of a build folder.
# Usage: bash scripts/lint.sh [BUILD_DIR]   (default build/asan; configured with compile commands)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/asan}
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2; exit 2; }
base=HEAD~1
git rev-parse -q --verify "$base" >/dev/null || base=$(git hash-object -t tree /dev/null)
mapfile -t changed < <({ git diff --name-only --diff-filter=d "$base" HEAD; git diff --name-only --diff-filter=d HEAD; } |
  grep -E '\.(cpp|h)$' | sort -u)
if [ ${#changed[@]} -gt 0 ] && ! clang-format-14 --dry-run --Werror "${changed[@]}" 2>/dev/null; then
  clang-format-14 --dry-run "${changed[@]}" 2>&1 | grep -E '^[^ ].*warning:' | head -20
  echo "lint: not in the tree's style: run clang-format-14 -i on the files above"
  exit 1
fi
mapfile -t files < <(printf '%s\n' "${changed[@]}" | grep -E '\.cpp$' |
  while read -r f; do grep -q "\"file\": \".*/$f\"" "$build/compile_commands.json" && echo "$f"; done)
if [ ${#files[@]} -eq 0 ]; then
  echo "lint: no changed C++ source to check"
  exit 0
fi
echo "lint: clang-tidy on ${#files[@]} changed files"
findings=$(printf '%s\n' "${files[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy-14 -p "$build" --quiet \
  --extra-arg=-Wno-unknown-warning-option 2>/dev/null | grep -E 'error:|warning:' || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "lint: clang-tidy found the above"
  exit 1
fi
echo "lint: clean"
