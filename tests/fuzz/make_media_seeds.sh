#!/usr/bin/env bash
# Makes the seed AVIs of FuzzMedia into corpus/FuzzMedia: tiny libxvid videos with and without
# B-frames, with PCM or AC-3 sound, one cut short (no index), and one without frames.
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)/corpus/FuzzMedia
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y -fflags +bitexact "$@"; }
ff -f lavfi -i testsrc2=size=32x32:rate=25 -f lavfi -i sine=sample_rate=8000 -frames:v 10 -map 0:v -map 1:a \
  -c:v libxvid -bf 2 -g 5 -c:a pcm_u8 -ac 1 -shortest -flags:v +bitexact "$out/bframes_pcm.avi"
ff -f lavfi -i testsrc2=size=40x16:rate=25 -frames:v 8 -c:v libxvid -bf 0 -g 4 -flags:v +bitexact "$out/narrow.avi"
ff -f lavfi -i testsrc2=size=16x16:rate=25 -f lavfi -i sine=sample_rate=32000 -frames:v 6 -map 0:v -map 1:a \
  -c:v libxvid -g 3 -c:a ac3 -b:a 32k -ac 1 -shortest -flags:v +bitexact "$out/ac3.avi"
head -c 3000 "$out/bframes_pcm.avi" > "$out/cut.avi"
ff -f lavfi -i testsrc2=size=32x32:rate=25 -frames:v 0 -c:v libxvid "$out/no_frames.avi"
