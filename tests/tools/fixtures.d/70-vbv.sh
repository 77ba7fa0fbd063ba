#!/usr/bin/env bash
# First-pass logs of encodes under a rate cap of 400 kbps and a buffer of 800 kbits, x264 and
# x265: their options lines state the cap, their rows are in coding order.
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 100 "$@"; }
ff -c:v libx264 -threads 1 -b:v 300k -maxrate 400k -bufsize 800k -pass 1 -passlogfile "$out/vbv_x264" -f null -
rm -f "$out/vbv_x264-0.log.mbtree"
ff -c:v libx265 -b:v 300k -x265-params "frame-threads=1:vbv-maxrate=400:vbv-bufsize=800:pass=1:stats=$out/vbv_x265.log:log-level=error" -f null -
rm -f "$out/vbv_x265.log.cutree"
