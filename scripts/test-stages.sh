#!/usr/bin/env bash
# `make test`: runs each stage's make target in turn, stops at the first that fails, then prints how long each
# stage took and ends with that stage's exit status. Usage: test-stages.sh MAKE
set -u

make_cmd=${1:-make}
stages=(
  "set-up:setup"
  "lint:lint"
  "build:build"
  "host tests:test-host"
  "sanitizers:test-sanitize"
  "fuzz:test-fuzz"
  "page:test-page"
  "browser:test-browser"
  "desktop:test-desktop"
)

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

status=0
rows=()
total=0
for stage in "${stages[@]}"; do
  name=${stage%%:*}
  target=${stage#*:}
  if ((status != 0)); then
    rows+=("$(printf '%-12s %-14s %8s  %s' "$name" "$target" "-" "not run")")
    continue
  fi
  start=$(date +%s)
  "$make_cmd" --no-print-directory "$target"
  rc=$?
  took=$(($(date +%s) - start))
  total=$((total + took))
  outcome="passed"
  if ((rc != 0)); then
    status=$rc
    outcome="failed (exit status $rc)"
  fi
  rows+=("$(printf '%-12s %-14s %8s  %s' "$name" "$target" "$(minutes "$took")" "$outcome")")
done

echo
echo "make test: time per stage (m:ss)"
printf '%-12s %-14s %8s  %s\n' "stage" "target" "time" "outcome"
printf '%s\n' "${rows[@]}"
printf '%-12s %-14s %8s\n' "total" "" "$(minutes "$total")"
exit "$status"
