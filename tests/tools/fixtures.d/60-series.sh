#!/usr/bin/env bash
# Encodes for comparing series: an x264 first pass, the second pass run with -pass 3 (which
# writes its own log beside its video), that video's frames in display order as "size,type,key"
# lines from ffprobe, and a first pass of the same source without B-frames. series.expected
# holds what awk counts over the two first-pass logs joined on the display number.
set -euo pipefail
out=${1:?usage: 60-series.sh OUTPUT_DIR}
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
src="testsrc2=size=320x240:rate=25"
x264() { ff -f lavfi -i "$src" -frames:v 150 -c:v libx264 -g 50 -b:v 300k "$@"; }

x264 -bf 3 -pass 1 -passlogfile "$out/series_p1" -f null /dev/null
cp "$out/series_p1-0.log" "$out/series_p3-0.log"
cp "$out/series_p1-0.log.mbtree" "$out/series_p3-0.log.mbtree"
x264 -bf 3 -pass 3 -passlogfile "$out/series_p3" "$out/series_p3.mkv"
ffprobe -v error -select_streams v:0 -show_entries frame=pkt_size,pict_type,key_frame -of csv=p=0 \
  "$out/series_p3.mkv" | awk -F, 'NF >= 3 { print $2 "," $3 "," $1 }' > "$out/series_p3.frames"
x264 -bf 0 -pass 1 -passlogfile "$out/series_bf0" -f null /dev/null

awk '
  function cls(t) { return t ~ /^[IiK]$/ ? "I" : t ~ /^[Bb]$/ ? "B" : t == "P" ? "P" : "other" }
  FNR == 1 { next }
  { n = substr($1, 4); t = substr($3, 6) }
  FILENAME ~ /p1/ { a[n] = t; next }
  { b[n] = t }
  END {
    for (n in a) if (n in b) {
      classes += cls(a[n]) != cls(b[n])
      keys += (cls(a[n]) == "I") != (cls(b[n]) == "I")
    }
    print "classes=" classes + 0 " keys=" keys + 0
  }' "$out/series_p1-0.log" "$out/series_bf0-0.log" > "$out/series.expected"
