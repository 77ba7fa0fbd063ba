#!/usr/bin/env bash
# First-pass logs of x264, x265 and FFmpeg's mpeg4 encoder, each beside the first pass's own
# output in a container that keeps every packet's size and timestamp as the encoder made it
# (NUT), and those packets listed in coding order as "pts,size" lines (NAME.packets).
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
packets() {
  ffprobe -v error -select_streams v:0 -show_entries packet=pts,size -of csv=p=0 "$out/$1.nut" > "$out/$1.packets"
}
src() { echo "testsrc2=size=$1:rate=25"; }

# x264 with three B-frames and the B-pyramid: rows in coding order, reference B-frames.
ff -f lavfi -i "$(src 320x240)" -frames:v 120 -c:v libx264 -bf 3 -b-pyramid normal -g 50 -b:v 400k \
  -pass 1 -passlogfile "$out/log_x264" "$out/log_x264.nut"
packets log_x264

# x265 at 640x360 (920 blocks of 16x16 a frame); its stats name is given whole.
ff -f lavfi -i "$(src 640x360)" -frames:v 80 -c:v libx265 -b:v 1000k \
  -x265-params "pass=1:stats=$out/log_x265.log:log-level=error" "$out/log_x265.nut"
packets log_x265

# FFmpeg's own mpeg4 encoder, with two B-frames and without.
ff -f lavfi -i "$(src 320x240)" -frames:v 100 -c:v mpeg4 -bf 2 -g 30 -b:v 500k \
  -pass 1 -passlogfile "$out/log_mpeg4_bf" "$out/log_mpeg4_bf.nut"
packets log_mpeg4_bf
ff -f lavfi -i "$(src 320x240)" -frames:v 100 -c:v mpeg4 -bf 0 -g 30 -b:v 500k \
  -pass 1 -passlogfile "$out/log_mpeg4" "$out/log_mpeg4.nut"
packets log_mpeg4

# The same logs in the form current FFmpeg writes: rows end "icount:%d hbits:%d;", without
# skipcount (Debian's ffmpeg still writes the older form).
for name in log_mpeg4_bf log_mpeg4; do
  sed -E 's/ skipcount:-?[0-9]+//' "$out/$name-0.log" > "$out/$name-current.log"
done
