#!/bin/sh
# Fake encoder: logs every call's arguments to calls.log beside itself. Probes fail unless a file
# probe_ok lies there; an encode copies its input to the output and succeeds.
dir=$(dirname "$0")
for a in "$@"; do out="$a"; done
printf '%s\n' "$*" >> "$dir/calls.log"
case " $* " in *" pipe:0 "*) ;; *) [ -e "$dir/probe_ok" ] && exit 0; exit 1 ;; esac
cat > "$out"
exit 0
