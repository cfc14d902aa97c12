#!/usr/bin/env bash
# Timeline clock-tick benchmark in headless Chromium; $1 is the build folder (unused).
set -euo pipefail
cd "$(dirname "$0")/../.."
node tests/bench/timeline.mjs
