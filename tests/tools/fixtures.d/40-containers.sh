#!/usr/bin/env bash
# Videos in Matroska, MP4, WebM, MPEG-TS, IVF and raw streams, coded as H.264 (B-pyramid),
# HEVC (open GOPs), VP9 (hidden frames in superframes), AV1 and MPEG-4 Part 2, whose pictures
# show their own frame number; each with golden per-frame hashes of ffmpeg's own decode in the
# player's pixel format. Then the broken ones: cut short, noise in the frames, no video, a
# Matroska file without cues, an MP4 without its moov atom, a raw stream cut inside a NAL unit.
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
src="testsrc2=size=320x240:rate=25,drawtext=fontfile=$font:text=%{frame_num}:x=8:y=8:fontsize=28:fontcolor=white:box=1:boxcolor=black"
sound="sine=frequency=440:sample_rate=48000"
golden() {
  ff -i "$out/$1" -map 0:v -fps_mode passthrough -f framehash -hash md5 -pix_fmt bgra "$out/$1.framehash"
}

ff -f lavfi -i "$src" -frames:v 200 -c:v libx264 -preset veryfast -bf 3 -x264-params b-pyramid=normal:keyint=50 \
  "$out/c_h264.mkv"
ff -f lavfi -i "$src" -f lavfi -i "$sound" -frames:v 200 -map 0:v -map 1:a -c:v libx264 -preset veryfast -bf 3 \
  -x264-params b-pyramid=normal:keyint=50 -c:a aac -shortest "$out/c_h264.mp4"
ff -f lavfi -i "$src" -frames:v 200 -c:v libx265 -preset veryfast \
  -x265-params keyint=50:min-keyint=50:open-gop=1:bframes=4:scenecut=0:log-level=error "$out/c_hevc.mkv"
ff -f lavfi -i "$src" -f lavfi -i "$sound" -frames:v 150 -map 0:v -map 1:a -c:v libvpx-vp9 -deadline good \
  -cpu-used 8 -g 50 -auto-alt-ref 1 -lag-in-frames 16 -b:v 300k -c:a libopus -shortest "$out/c_vp9.webm"
ff -f lavfi -i "$src" -frames:v 100 -c:v libaom-av1 -cpu-used 8 -g 50 -lag-in-frames 16 -b:v 300k "$out/c_av1.ivf"
ff -f lavfi -i "$src" -f lavfi -i "$sound" -frames:v 200 -map 0:v -map 1:a -c:v mpeg4 -bf 2 -g 50 -q:v 4 \
  -c:a ac3 -shortest "$out/c_mpeg4.ts"
ff -i "$out/c_h264.mkv" -c copy "$out/c_h264.264"
ff -i "$out/c_hevc.mkv" -c copy "$out/c_hevc.265"
for name in c_h264.mkv c_h264.mp4 c_hevc.mkv c_vp9.webm c_av1.ivf c_mpeg4.ts c_h264.264 c_hevc.265; do
  golden "$name"
done

# An MP4 cut from the middle of a group of pictures by stream copy: its edit list starts after
# the keyframe, and the packets before the start are decoded but never shown.
ff -ss 1.1 -i "$out/c_h264.mkv" -c copy "$out/c_trimmed.mp4"
golden c_trimmed.mp4

# Matroska written to a pipe carries no cues at all.
ff -i "$out/c_h264.mkv" -c copy -f matroska - > "$out/c_nocues.mkv"
golden c_nocues.mkv

# Cut short at 10 and 60 percent; noise over the frames' data; sound only.
for name in c_h264.mkv c_h264.mp4 c_hevc.mkv c_vp9.webm c_av1.ivf c_mpeg4.ts c_h264.264; do
  size=$(stat -c %s "$out/$name")
  head -c $((size / 10)) "$out/$name" > "$out/cut10_$name"
  head -c $((size * 6 / 10)) "$out/$name" > "$out/cut60_$name"
  cp "$out/$name" "$out/noise_$name"
  RANDOM=31
  for ((i = 0; i < 200; ++i)); do
    printf "\\x$(printf '%02x' $((RANDOM & 255)))" |
      dd of="$out/noise_$name" bs=1 seek=$((size / 8 + (RANDOM * 32768 + RANDOM) % (size * 3 / 4))) conv=notrunc \
        status=none
  done
done
ff -f lavfi -i "$sound" -t 1 -c:a aac "$out/c_sound_only.mp4"
ff -f lavfi -i "$sound" -t 1 -c:a libopus "$out/c_sound_only.mkv"

# Indexes wiped: the Matroska cues zeroed from their ID to the end; the MP4 sample sizes and
# chunk offsets zeroed behind their box headers.
# The byte offset of the first (with "last", the last) occurrence of a byte pattern.
offset_of() { LC_ALL=C grep -obUaP -- "$2" "$1" | cut -d: -f1 | { if [ "${3:-}" = last ]; then tail -1; else head -1; fi; }; }
cp "$out/c_h264.mkv" "$out/c_zeroed_cues.mkv"
cues=$(offset_of "$out/c_zeroed_cues.mkv" '\x1c\x53\xbb\x6b' last)
size=$(stat -c %s "$out/c_zeroed_cues.mkv")
dd if=/dev/zero of="$out/c_zeroed_cues.mkv" bs=1 seek="$cues" count=$((size - cues)) conv=notrunc status=none
cp "$out/c_h264.mp4" "$out/c_zeroed_index.mp4"
for box in stsz stco; do
  at=$(offset_of "$out/c_zeroed_index.mp4" "$box")
  length=$((16#$(od -An -tx1 -j $((at - 4)) -N 4 "$out/c_zeroed_index.mp4" | tr -d ' \n')))
  dd if=/dev/zero of="$out/c_zeroed_index.mp4" bs=1 seek=$((at + 4)) count=$((length - 8)) conv=notrunc status=none
done

# Absurd picture sizes in the Matroska track header: PixelWidth (B0, two bytes: 320) made 65535
# and PixelHeight (BA, one byte: 240) made 255.
cp "$out/c_h264.mkv" "$out/c_dims_huge.mkv"
at=$(offset_of "$out/c_dims_huge.mkv" '\xb0\x82\x01\x40')
printf '\xff\xff' | dd of="$out/c_dims_huge.mkv" bs=1 seek=$((at + 2)) conv=notrunc status=none
at=$(offset_of "$out/c_dims_huge.mkv" '\xba\x81\xf0')
printf '\xff' | dd of="$out/c_dims_huge.mkv" bs=1 seek=$((at + 2)) conv=notrunc status=none

# A raw stream cut inside a NAL unit: a few bytes into the 150th access unit's data.
cut=$(ffprobe -v error -select_streams v -show_entries packet=pos -of csv=p=0 "$out/c_h264.264" | sed -n 150p)
head -c $((cut + 40)) "$out/c_h264.264" > "$out/c_cutnal.264"
