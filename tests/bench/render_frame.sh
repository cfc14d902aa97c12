#!/usr/bin/env bash
# Median milliseconds per frame of the page's renderFrame in headless Chromium (build dir $1 is not needed).
set -euo pipefail
cd "$(dirname "$0")/../.."
node tests/bench/render_frame.mjs
