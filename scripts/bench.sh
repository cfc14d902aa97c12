#!/usr/bin/env bash
# Prints the benchmark figures: host benchmarks, then each scripted benchmark under tests/bench.
set -euo pipefail
build=${1:-build}
if [ -x "$build/mirolune-bench" ]; then "$build/mirolune-bench"; fi
for b in tests/bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $(basename "$b" .sh)"
  bash "$b" "$build"
done
