#!/usr/bin/env bash
# First-pass logs whose columns beyond the records take every form: x265 across a scene cut
# (a test pattern, then a Mandelbrot set), and x264 with three references and weighted
# prediction in a slow first pass over fades, so that rows list up to five reference counts and
# add "w:".
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }

ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=2" -f lavfi -i "mandelbrot=size=320x240:rate=25" \
  -filter_complex "[1:v]trim=duration=2,setpts=PTS-STARTPTS[b];[0:v][b]concat=n=2:v=1[v]" -map "[v]" \
  -c:v libx265 -b:v 400k -x265-params "pass=1:stats=$out/kept_x265.log:log-level=error" -f null -

ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=4" -vf "fade=in:0:25,fade=out:75:25" \
  -c:v libx264 -b:v 400k -bf 3 -x264-params "slow-firstpass=1:ref=3:weightp=2" \
  -pass 1 -passlogfile "$out/kept_x264" -f null -
