#!/usr/bin/env bash
# First-pass statistics for the graph's reference pictures: a longer encode with B-frames and
# keyframes every 250 frames, and a short high-quality 1080p encode whose frames pass 100 kB.
set -euo pipefail
out=${1:?usage: 40-graph.sh OUTPUT_DIR}
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
first_pass() {
  local name=$1 src=$2 frames=$3
  shift 3
  ff -f lavfi -i "$src" -frames:v "$frames" -c:v libxvid "$@" -pass 1 -passlogfile "$out/$name" -f avi /dev/null
  mv "$out/$name-0.log" "$out/$name.pass"
}
first_pass graph_long "testsrc2=size=320x240:rate=25" 3000 -bf 2 -g 250
first_pass graph_large "testsrc2=size=1920x1080:rate=25" 40 -bf 0 -g 20 -qscale:v 1
