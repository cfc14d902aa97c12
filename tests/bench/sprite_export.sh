#!/usr/bin/env bash
# The host sprite export of a 1920 x 1080, 60 fps, 30-second job (two lines on screen) through mirolune-hostctl,
# against the host's own encoder command line fed by a synthetic transparent source (the bound) and against the
# background chain alone (the floor). Prints wall time and CPU-seconds (user + system of each process and the
# children it waited for) of all three, the host's ratios to the bound with the goal (both at most 1.05), the
# compositing milliseconds per frame and the host's peak memory.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
ffmpeg="$build/ffmpeg"
hostctl="$build/mirolune-hostctl"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

W=1920 H=1080 FPS=60 SECONDS_LONG=30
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
# Runs a command under /usr/bin/time; its "wall user system" seconds go to the file named first.
timed() {
  local out=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$out" "$@"
}

# The floor: background chain and encoder alone.
floor_start=$(now)
timed "$work/floor.time" "$ffmpeg" -hide_banner -loglevel error -y -i "$work/bg.mp4" -i "$work/audio.wav" -filter_complex_threads "$T" \
  -filter_complex "[0:v]scale=$W:$H:force_original_aspect_ratio=increase,crop=$W:$H,fps=$FPS,tpad=stop_mode=clone:stop_duration=$SECONDS_LONG,format=yuv420p[v]" \
  -map "[v]" -map 1:a -c:a aac -b:a 192k -c:v libx264 -preset fast -crf 18 -threads "$T" -t "$SECONDS_LONG" \
  -movflags +faststart "$work/floor.mp4"
floor_end=$(now)

# The overlay bound: the host's own command line with a transparent lavfi source in place of the frame pipe,
# i.e. what the encoder chain costs with nothing of the host in it. Run as it stands, then with the allocator
# settings the host gives its encoder (they speed the encoder itself up too): the second shows the host's own
# share.
bound() {  # name, then environment assignments
  local name=$1
  shift
  timed "$work/$name.time" env "$@" "$ffmpeg" -hide_banner -loglevel error -y -i "$work/bg.mp4" \
    -f lavfi -i "color=c=black@0.0:s=${W}x$H:r=$FPS,format=rgba" -i "$work/audio.wav" -filter_complex_threads "$T" \
    -filter_complex "[0:v]scale=$W:$H:force_original_aspect_ratio=increase,crop=$W:$H,fps=$FPS,tpad=stop_mode=clone:stop_duration=$SECONDS_LONG[bg];[bg][1:v]overlay=format=auto,format=yuv420p[v]" \
    -map "[v]" -map 2:a -c:a aac -b:a 192k -c:v libx264 -preset fast -crf 18 -threads "$T" -t "$SECONDS_LONG" \
    -movflags +faststart "$work/$name.mp4"
}
bound bound
bound tuned "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=33554432"

# The host: every output line stamped with the time it arrived; the peak memory read while it runs.
timed "$work/host.time" "$hostctl" --temp "$work" --app-data "$work/data" --no-setup --wait-seconds 900 \
  < "$work/input.jsonl" \
  > >(perl -MTime::HiRes=time -ne 'printf "%.6f %s", time, $_' > "$work/host.out") &
sleep 0.2
pid=$(pgrep -n -f "^$hostctl --temp $work" || true)  # the host itself, below /usr/bin/time
peak_kib=0
while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; do
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  [ -n "$hwm" ] && peak_kib=$hwm
  sleep 0.2
done
wait || true  # /usr/bin/time has written the host's figures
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
  my ($n, $fs, $fe, $hs, $he, $t, $comp, $peak, $ft, $bt, $tt, $ht) = @ARGV;
  sub cpu { my @f = split " ", $_[0]; return ($f[0], $f[1] + $f[2]); }
  my ($floor, $host) = ($fe - $fs, $he - $hs);
  my ($bound, $bound_cpu) = cpu($bt);
  my ($tuned, $tuned_cpu) = cpu($tt);
  my (undef, $floor_cpu) = cpu($ft);
  my ($host_all, $host_cpu) = cpu($ht);
  printf "host sprite export: %d frames in %.1f s wall = %.1f fps; %.1f CPU-s (host and encoder, whole run of %.1f s)\n",
    $n, $host, $n / $host, $host_cpu, $host_all;
  printf "bound (the same command line fed by a transparent lavfi source): %.1f s wall = %.1f fps; %.1f CPU-s\n",
    $bound, $n / $bound, $bound_cpu;
  printf "floor (background and encoder alone): %.1f s wall = %.1f fps; %.1f CPU-s\n", $floor, $n / $floor, $floor_cpu;
  my ($rw, $rc) = ($host / $bound, $host_cpu / $bound_cpu);
  printf "host/bound: wall %.3f, CPU %.3f (goal: both at most 1.05) -> %s\n", $rw, $rc,
    ($rw <= 1.05 && $rc <= 1.05) ? "met" : "NOT met";
  printf "bound with the encoder allocator settings the host uses: %.1f s wall; %.1f CPU-s; host/that: wall %.3f, CPU %.3f\n",
    $tuned, $tuned_cpu, $host / $tuned, $host_cpu / $tuned_cpu;
  printf "host/floor: wall %.3f, CPU %.3f (%d compositing threads)\n", $host / $floor, $host_cpu / $floor_cpu, $t;
  printf "compositing: %s\n", $comp;
  printf "peak memory of the host: %.0f MiB (encoder not included)\n", $peak / 1024;
' "$N" "$floor_start" "$floor_end" "$run_at" "$done_at" "$T" "$composite_ms" "$peak_kib" \
  "$(cat "$work/floor.time")" "$(cat "$work/bound.time")" "$(cat "$work/tuned.time")" "$(cat "$work/host.time")"
