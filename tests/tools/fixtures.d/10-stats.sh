#!/usr/bin/env bash
# Statistics files and their AVIs from a real two-pass libxvid encode.
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
# encode NAME SIZE RATE FRAMES [extra libxvid options...]: NAME.pass (first pass) and NAME.avi
encode() {
  local name=$1 size=$2 rate=$3 frames=$4
  shift 4
  local src="testsrc2=size=${size}:rate=${rate}"
  ff -f lavfi -i "$src" -frames:v "$frames" -c:v libxvid "$@" -pass 1 -passlogfile "$out/$name" -f avi /dev/null
  ff -f lavfi -i "$src" -frames:v "$frames" -c:v libxvid "$@" -pass 2 -passlogfile "$out/$name" "$out/$name.avi"
  mv "$out/$name-0.log" "$out/$name.pass"
}
encode small 320x240 25 250 -bf 0
encode bframes 320x240 25 300 -bf 2 -g 50
