#!/bin/sh
# Fake encoder: probes fail; an encode creates its output, leaves a helper in a session of its own that holds
# the error output open until the file "release" appears beside the output (it writes "release.held" once it
# is on its own), and hangs. Stopping the encoder's process group leaves the helper, so the export's worker
# ends only with it.
for a in "$@"; do out="$a"; done
case " $* " in *" pipe:0 "*) ;; *) exit 1 ;; esac
: > "$out"
setsid sh -c ': > "$1.held"; i=0; while [ ! -e "$1" ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done' \
  helper "$(dirname "$out")/release" </dev/null >/dev/null &
exec sleep 600
