#!/bin/sh
# Fake encoder: probes fail; an encode reads all its input into the output, then fails with one message.
for a in "$@"; do out="$a"; done
case " $* " in *" pipe:0 "*) ;; *) exit 1 ;; esac
cat > "$out"
printf '  boom: encoder exploded  \n' >&2
exit 1
