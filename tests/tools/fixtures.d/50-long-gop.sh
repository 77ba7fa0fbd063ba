#!/usr/bin/env bash
# A libxvid AVI with long keyframe intervals (300 frames, two B-frames) whose pictures show
# their frame number, with golden per-frame hashes as 20-video.sh makes them.
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
src="testsrc2=size=320x240:rate=25,drawtext=fontfile=$font:text=%{frame_num}:x=8:y=8:fontsize=28:fontcolor=white:box=1:boxcolor=black"
ff -f lavfi -i "$src" -frames:v 600 -c:v libxvid -bf 2 -g 300 "$out/video_gop300.avi"
ff -i "$out/video_gop300.avi" -map 0:v -f framehash -hash md5 -pix_fmt bgra "$out/video_gop300.framehash"
