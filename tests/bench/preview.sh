#!/usr/bin/env bash
# The live preview with two active lines in "two-rows" mode while the clock ticks 60 times a second in
# headless Chromium: median script time per tick and React commits from the clock (build dir $1 unused).
set -euo pipefail
cd "$(dirname "$0")/../.."
node tests/bench/preview.mjs
