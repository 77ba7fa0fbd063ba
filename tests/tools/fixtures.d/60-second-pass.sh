#!/usr/bin/env bash
# Two-pass encodes whose second pass wrote its own log: x264 with and without the macroblock
# tree, x265 with its CU tree, one thread each so that the second pass follows its plan frame
# by frame. NAME-0.log is the first pass's log, NAME-pass2.log the second pass's (a run with
# -pass 3 reads the first log and writes a new one in its place, so it runs on a copy).
set -euo pipefail
out=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=320x240:rate=25" -frames:v 200 "$@"; }

x264() {  # NAME MBTREE
  ff -c:v libx264 -threads 1 -b:v 300k -x264-params "mbtree=$2" -pass 1 -passlogfile "$out/$1" -f null -
  cp "$out/$1-0.log" "$tmp/p-0.log"
  [ "$2" = 1 ] && cp "$out/$1-0.log.mbtree" "$tmp/p-0.log.mbtree"
  (cd "$tmp" && ff -c:v libx264 -threads 1 -b:v 300k -x264-params "mbtree=$2" -pass 3 -passlogfile p -f null -)
  mv "$tmp/p-0.log" "$out/$1-pass2.log"
  rm -f "$out/$1-0.log.mbtree" "$tmp"/p-0.log*
}
x264 plan_x264_mbtree 1
x264 plan_x264_nombtree 0

ff -c:v libx265 -b:v 300k -x265-params "frame-threads=1:pass=1:stats=$out/plan_x265-0.log:log-level=error" -f null -
cp "$out/plan_x265-0.log" "$tmp/p-0.log"
cp "$out/plan_x265-0.log.cutree" "$tmp/p-0.log.cutree"
(cd "$tmp" && ff -c:v libx265 -b:v 300k -x265-params "frame-threads=1:pass=3:stats=p-0.log:log-level=error" -f null -)
mv "$tmp/p-0.log" "$out/plan_x265-pass2.log"
rm -f "$out/plan_x265-0.log.cutree"
