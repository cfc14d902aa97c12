#!/usr/bin/env bash
# Peaks benchmark (decoding and waveform peaks in headless Chromium); $1 is the build folder (unused).
set -euo pipefail
cd "$(dirname "$0")/../.."
node tests/bench/peaks.mjs
