#!/usr/bin/env bash
# What ffprobe says of every frame of the container videos, in presentation order: key flag,
# the size of the frame's packet and the decoder's picture type ("1,4752,I"), one a line, as
# <video>.frametypes; for the AVIs in the order of their chunks (sorted by the packet's place).
set -euo pipefail
out=$1
probe() { ffprobe -v error -select_streams v:0 -show_frames -show_entries "frame=$2" -of csv=p=0 "$out/$1"; }
for name in c_h264.mkv c_h264.mp4 c_hevc.mkv c_vp9.webm c_mpeg4.ts c_h264.264 c_hevc.265; do
  probe "$name" key_frame,pkt_size,pict_type | cut -d, -f1-3 | grep -E '^[01],' > "$out/$name.frametypes"
done
# ffprobe's AV1 decoder tells no packet sizes: they come from the packets, which an AV1 stream
# keeps in presentation order (hidden frames travel inside the temporal unit that shows them).
ffprobe -v error -select_streams v:0 -show_packets -show_entries packet=size -of csv=p=0 "$out/c_av1.ivf" \
  > "$out/c_av1.ivf.sizes"
probe c_av1.ivf key_frame,pict_type | cut -d, -f1-2 | grep -E '^[01],' | paste -d, - "$out/c_av1.ivf.sizes" |
  awk -F, '{print $1 "," $3 "," $2}' > "$out/c_av1.ivf.frametypes"
for name in video_bf0.avi video_bf2.avi; do
  probe "$name" key_frame,pkt_pos,pkt_size,pict_type | cut -d, -f1-4 | grep -E '^[01],' | sort -t, -k2,2n |
    cut -d, -f1,3,4 > "$out/$name.frametypes"
done
