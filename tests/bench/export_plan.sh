#!/usr/bin/env bash
# The desktop export road of a 4-minute song at 1920 x 1080, 60 fps: the page's planning in headless
# Chromium (budget 3 s), then the uploads and the host's sprite export through mirolune-hostctl. Prints the
# whole road (page side, uploads, host export) over the host export alone, with CPU seconds beside wall time.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
hostctl="$build/mirolune-hostctl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$(dirname "$0")/../.."

node tests/bench/export_plan.mjs "$work"

perl -MJSON::PP - "$work" > "$work/input.jsonl" <<'PERL'
use strict;
my ($work) = @ARGV;
my $page = do { local $/; open my $h, '<', "$work/page.json" or die; decode_json(<$h>) };
my $args = {
  width => 1920, height => 1080, fps => 60, totalFrames => $page->{totalFrames}, sprites => $page->{sprites},
  bgImagePath => "$work/bg.png", bgBrightness => 1.0, audioPath => "$work/audio.wav",
  outputPath => "$work/out/song.mp4", alpha => JSON::PP::false,
};
print encode_json({ id => "begin", cmd => "sprite_export_begin", args => { args => $args } }), "\n";
for my $i (0 .. $#{ $page->{sprites} }) {
  print encode_json({ id => "up$i", cmd => "sprite_export_upload", rawFile => "$work/sprite$i.bin" }), "\n";
}
print encode_json({ id => "run", cmd => "sprite_export_run" }), "\n";
PERL

start=$(date +%s.%N)
/usr/bin/time -f "%U %S" -o "$work/host.cpu" \
  "$hostctl" --temp "$work" --app-data "$work/data" --no-setup --wait-seconds 1800 < "$work/input.jsonl" \
  | perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' > "$work/host.out"
end=$(date +%s.%N)

run_at=$(awk '/"id":"run"/ {print $1}' "$work/host.out")
done_at=$(awk '/"export:\/\/done"/ {print $1}' "$work/host.out")
if [ -z "$run_at" ] || [ -z "$done_at" ]; then
  echo "the host export did not finish:"
  tail -5 "$work/host.out"
  exit 1
fi
page_s=$(perl -MJSON::PP -e 'local $/; open my $h, "<", $ARGV[0]; print decode_json(<$h>)->{pageSeconds}' "$work/page.json")
read -r host_user host_sys < "$work/host.cpu"
perl -e '
  my ($page, $start, $run, $done, $u, $s) = @ARGV;
  my $uploads = $run - $start;
  my $host = $done - $run;
  my $road = $page + $uploads + $host;
  printf "host sprite export alone: %.1f s wall (CPU of the host with its encoder, uploads included: %.1f s)\n", $host, $u + $s;
  printf "whole desktop road: %.1f s = page %.1f s + uploads %.1f s + host export %.1f s\n", $road, $page, $uploads, $host;
  printf "ratio whole road / host export alone: %.3f\n", $road / $host;
' "$page_s" "$start" "$run_at" "$done_at" "$host_user" "$host_sys"
