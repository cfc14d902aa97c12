#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) into build-fuzz and
# runs them. `fuzz.sh SECONDS`: each target fuzzes for SECONDS from its seed corpus (new finds are kept in
# build-fuzz/corpus, outside the repository) and prints its executions and coverage. `fuzz.sh --corpus`: each
# target runs once over the inputs in fuzz/corpus only, so an input that crashed once stays fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-fuzz
mode=${1:-30}

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
    -DMIROLUNE_SHELL=OFF -DMIROLUNE_TESTS=OFF -DMIROLUNE_BENCH=OFF -DMIROLUNE_FUZZ=ON \
    -DMIROLUNE_SANITIZE=address,undefined >/dev/null
fi
ninja -C "$build" -j "${JOBS:-$(nproc)}" fuzz_targets >/dev/null

# The targets run in a scratch folder: libFuzzer writes crash inputs into the current folder.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  program=$PWD/$build/fuzz/$target
  log=$scratch/$target.log
  if [ "$mode" = "--corpus" ]; then
    args=(-runs=0 "$PWD/$seeds")
  else
    mkdir -p "$build/corpus/$target"
    args=(-max_total_time="$mode" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 "$PWD/$build/corpus/$target" "$PWD/$seeds")
  fi
  if (cd "$scratch" && "$program" "${args[@]}" >"$log" 2>&1); then
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    runs=$(grep -oE '^Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' || echo 0)
    cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' <<<"$done_line" || true)
    printf '%-22s %10s executions  %s\n' "$target" "$runs" "$cov"
  else
    failed=1
    echo "$target: FAILED"
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 || tail -20 "$log"
    for crash in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
      [ -e "$crash" ] && cp "$crash" "$build/" && echo "  input kept: $build/$(basename "$crash")"
    done
  fi
done
exit $failed
