#!/bin/sh
# Fake encoder: probes fail; an encode writes 2 MB to its error output before it reads any input, then
# copies its input to the output and succeeds.
for a in "$@"; do out="$a"; done
case " $* " in *" pipe:0 "*) ;; *) exit 1 ;; esac
head -c 2000000 /dev/zero | tr '\0' 'e' >&2
cat > "$out"
exit 0
