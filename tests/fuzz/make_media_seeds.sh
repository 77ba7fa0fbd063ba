#!/usr/bin/env bash
# Makes the seeds of FuzzMedia and FuzzContainer. FuzzMedia (corpus/FuzzMedia): tiny libxvid AVIs with and without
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

# The seeds of FuzzContainer: tiny videos in Matroska, MP4, WebM, MPEG-TS and raw H.264/HEVC
# streams, with B-frames and keyframes every few frames, the two damaged streams whose first
# seek after the scan once differed from every later seek to the same frame, and five whose
# pictures depended on the order of the seeks.
out=$(cd "$(dirname "$0")" && pwd)/corpus/FuzzContainer
mkdir -p "$out"
src=testsrc2=size=32x32:rate=25
ff -f lavfi -i $src -frames:v 12 -c:v libx264 -preset veryfast -bf 3 -x264-params b-pyramid=normal:keyint=5 \
  -flags:v +bitexact "$out/h264.mkv"
ff -f lavfi -i $src -f lavfi -i sine=sample_rate=8000 -frames:v 12 -map 0:v -map 1:a -c:v libx264 -preset veryfast \
  -bf 2 -x264-params keyint=6 -c:a aac -b:a 16k -shortest -flags:v +bitexact "$out/h264.mp4"
ff -f lavfi -i $src -frames:v 10 -c:v libvpx-vp9 -deadline good -cpu-used 8 -g 5 -auto-alt-ref 1 -lag-in-frames 8 \
  -b:v 50k "$out/vp9.webm"
ff -f lavfi -i $src -frames:v 12 -c:v mpeg4 -bf 2 -g 5 -q:v 6 -flags:v +bitexact "$out/mpeg4.ts"
ff -f lavfi -i $src -frames:v 12 -c:v libx264 -preset veryfast -bf 3 -x264-params b-pyramid=normal:keyint=5 \
  -flags:v +bitexact -f h264 "$out/h264.264"
ff -f lavfi -i $src -frames:v 12 -c:v libx265 -preset veryfast \
  -x265-params keyint=5:min-keyint=5:open-gop=1:bframes=3:scenecut=0:log-level=error -f hevc "$out/hevc.265"
findings=${BREVANTIS_FINDINGS:-/work/shared/findings}
for name in first_seek_after_scan.ts first_seek_after_scan.h264; do
  [ -f "$findings/$name" ] && install -m 644 "$findings/$name" "$out/$name"
done
# The damaged streams whose pictures once depended on the order of the seeks (see tests/data/README).
data=$(cd "$(dirname "$0")/../data" && pwd)
for name in order_thread_error.265 order_drained_decoder.ts order_seek_finds_nothing.webm \
  order_seek_finds_nothing.ts order_same_timestamp.ts; do
  install -m 644 "$data/$name" "$out/$name"
done
