#!/usr/bin/env bash
# Songs and music videos added through the timeline, in the window (build folder $1, under Xvfb) and in the web
# build (headless Chromium), both held to the CPUs of MIROLUNE_BENCH_CPUS (0,1: the two of a small CI machine):
# time to the track, to the waveform and to a video's first picture, the longest frame gap and the time in gaps
# over 100 ms, with wall time and CPU seconds. The files are made on the first run and kept in the build folder.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
cpus=${MIROLUNE_BENCH_CPUS:-0,1}
cd "$(dirname "$0")/../.."

node tests/bench/loading.mjs fixtures "$build"

# The program asks its publisher's update feed at start: as root it runs in a network namespace of its own with
# only loopback up, as the desktop tests do.
netless=()
if [ "$(id -u)" = 0 ]; then netless=(unshare --net sh -c 'ip link set lo up && exec "$@"' netless); fi
# A user's desktop session has a message bus; without one, each media element the engine makes spawns a helper on
# the page's own thread that looks for the session's bus (for the sound server), 0.1-0.2 s of every song's load
# that no user waits for. The run gets a session bus of its own.
# The program's and the engine's own lines go to a log, shown only when the run fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "${netless[@]}" dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -r" \
  taskset -c "$cpus" node tests/bench/loading.mjs run "$build" 2>"$log"; then
  tail -40 "$log"
  exit 1
fi
