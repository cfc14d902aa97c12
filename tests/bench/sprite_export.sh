#!/usr/bin/env bash
# The host sprite export of a 1920 x 1080, 60 fps, 60-second job through mirolune-hostctl, against its floor:
# the same background chain and encoder settings with no sprite input. Prints the frames per second of both,
# their ratio, the compositing milliseconds per frame and the host's peak memory.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
ffmpeg="$build/ffmpeg"
hostctl="$build/mirolune-hostctl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

W=1920 H=1080 FPS=60 SECONDS_LONG=60
N=$((FPS * SECONDS_LONG))
T=$(($(nproc) - 1))
[ "$T" -ge 1 ] || T=1

# Inputs from ffmpeg's lavfi sources: a background video, a WAV, and the three images of a lyric line.
"$ffmpeg" -v error -f lavfi -i "testsrc2=size=640x360:rate=30" -t "$SECONDS_LONG" -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p "$work/bg.mp4"
"$ffmpeg" -v error -f lavfi -i "sine=frequency=440:duration=$SECONDS_LONG" "$work/audio.wav"
png() {  # name, red expression
  "$ffmpeg" -v error -f lavfi -i "nullsrc=s=1500x120,format=rgba,geq=r='$2':g='Y*2':b='255-X/6':a='if(lt(mod(X,40),22),255,if(lt(mod(X,40),26),128,0))'" \
    -frames:v 1 -pix_fmt rgba "$work/$1.png"
}
png idle 60
png base 140
png active 230

# Eight lines of 15 s each, two visible at a time: idle for 7.5 s, then sung with a feathered sweep; each
# fades in and out over half a second; line 3 is italic.
perl - "$work" "$N" > "$work/input.jsonl" <<'PERL'
use strict;
my ($work, $n) = @ARGV;
my %len = map { $_ => -s "$work/$_.png" } qw(idle base active);
my @pngs = map { my $f = "$work/$_.png"; local $/; open my $h, '<:raw', $f or die; scalar <$h> } qw(idle base active);
my (@sprites, @uploads);
for my $line (0 .. 7) {
  my $start = $line * 450;
  my (@state, @y, @fill, @alpha);
  for my $f (0 .. $n - 1) {
    my $k = $f - $start;
    if ($k < 0 || $k >= 900) { push @state, 0; push @y, 0; push @fill, 0; push @alpha, 0; next; }
    push @state, $k < 450 ? 1 : 2;
    push @y, $line % 2 ? 840 : 700;
    push @fill, $k < 450 ? 0 : ($k - 450) / 449 * 1452 + ($k == 899 ? 24 : 0);
    my $fade = $k < 30 ? $k / 30 : $k >= 870 ? (899 - $k) / 30 : 1;
    push @alpha, int(255 * $fade);
  }
  my $body = join('', @pngs) . pack('C*', @state) . pack('f<*', @y) . pack('f<*', @fill) . pack('C*', @alpha);
  open my $out, '>:raw', "$work/sprite$line.bin" or die;
  print $out $body;
  close $out;
  my $skew = $line == 3 ? -0.2125566 : 0;
  push @sprites, qq({"x":210,"bmpWidth":1500,"bmpHeight":120,"padPx":24,"sweepFeatherPx":8,"italicSkew":$skew,)
               . qq("idleLen":$len{idle},"baseLen":$len{base},"activeLen":$len{active}});
  push @uploads, qq({"id":"up$line","cmd":"sprite_export_upload","rawFile":"$work/sprite$line.bin"});
}
my $sprites = join(',', @sprites);
print qq({"id":"begin","cmd":"sprite_export_begin","args":{"args":{"width":1920,"height":1080,"fps":60,)
    . qq("totalFrames":$n,"sprites":[$sprites],"bgVideoPath":"$work/bg.mp4","audioPath":"$work/audio.wav",)
    . qq("outputPath":"$work/host.mp4"}}}\n);
print "$_\n" for @uploads;
print qq({"id":"run","cmd":"sprite_export_run"}\n);
PERL

now() { date +%s.%N; }

# The floor: background chain and encoder alone.
floor_start=$(now)
"$ffmpeg" -hide_banner -loglevel error -y -i "$work/bg.mp4" -i "$work/audio.wav" -filter_complex_threads "$T" \
  -filter_complex "[0:v]scale=$W:$H:force_original_aspect_ratio=increase,crop=$W:$H,fps=$FPS,tpad=stop_mode=clone:stop_duration=$SECONDS_LONG,format=yuv420p[v]" \
  -map "[v]" -map 1:a -c:a aac -b:a 192k -c:v libx264 -preset fast -crf 18 -threads "$T" -t "$SECONDS_LONG" \
  -movflags +faststart "$work/floor.mp4"
floor_end=$(now)

# The overlay bound: the host's own command line with a transparent lavfi source in place of the frame pipe,
# i.e. what the encoder chain costs with nothing of the host in it.
bound_start=$(now)
"$ffmpeg" -hide_banner -loglevel error -y -i "$work/bg.mp4" -f lavfi -i "color=c=black@0.0:s=${W}x$H:r=$FPS,format=rgba" \
  -i "$work/audio.wav" -filter_complex_threads "$T" \
  -filter_complex "[0:v]scale=$W:$H:force_original_aspect_ratio=increase,crop=$W:$H,fps=$FPS,tpad=stop_mode=clone:stop_duration=$SECONDS_LONG[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]" \
  -map "[v]" -map 2:a -c:a aac -b:a 192k -c:v libx264 -preset fast -crf 18 -threads "$T" -t "$SECONDS_LONG" \
  -movflags +faststart "$work/bound.mp4"
bound_end=$(now)

# The host: every output line stamped with the time it arrived; the peak memory read while it runs.
"$hostctl" --temp "$work" --app-data "$work/data" --no-setup --wait-seconds 900 < "$work/input.jsonl" \
  > >(perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' > "$work/host.out") &
pid=$!
peak_kib=0
while kill -0 "$pid" 2>/dev/null; do
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$hwm" ] && peak_kib=$hwm
  sleep 0.2
done
wait "$pid" || true
sleep 0.5  # let the stamping filter finish

run_at=$(awk '/"id":"run"/ {print $1}' "$work/host.out")
done_at=$(awk '/"export:\/\/done"/ {print $1}' "$work/host.out")
if [ -z "$run_at" ] || [ -z "$done_at" ]; then
  echo "the host export did not finish:"
  tail -5 "$work/host.out"
  exit 1
fi

composite_ms="(mirolune-bench not built)"
if [ -x "$build/mirolune-bench" ]; then
  composite_ms=$("$build/mirolune-bench" --benchmark_filter='BM_SpriteComposite' --benchmark_format=json 2>/dev/null |
    perl -MJSON::PP -e 'my $j = decode_json(join "", <STDIN>); my %t;
      for (@{$j->{benchmarks}}) { $t{$1} = $_->{real_time} / ($2 ? 240 : 1) if $_->{name} =~ /^BM_SpriteComposite(Frame|Pool)(.*)$/; }
      printf "%.2f ms/frame on one thread, %.2f ms/frame on the pool", $t{Frame}, $t{Pool}')
fi

perl -e '
  my ($n, $fs, $fe, $bs, $be, $hs, $he, $t, $comp, $peak) = @ARGV;
  my ($floor, $bound, $host) = ($fe - $fs, $be - $bs, $he - $hs);
  printf "host sprite export: %d frames in %.1f s = %.1f fps\n", $n, $host, $n / $host;
  printf "floor (background and encoder alone): %d frames in %.1f s = %.1f fps\n", $n, $floor, $n / $floor;
  printf "ratio host/floor: %.3f (goal: at most 1.10 on 8 cores; %d compositing threads here)\n", $host / $floor, $t;
  printf "overlay bound (the same command line fed by a lavfi source): %.1f fps, ratio to the floor %.3f; host/bound %.3f\n",
    $n / $bound, $bound / $floor, $host / $bound;
  printf "compositing: %s\n", $comp;
  printf "peak memory of the host: %.0f MiB (encoder not included)\n", $peak / 1024;
' "$N" "$floor_start" "$floor_end" "$bound_start" "$bound_end" "$run_at" "$done_at" "$T" "$composite_ms" "$peak_kib"
