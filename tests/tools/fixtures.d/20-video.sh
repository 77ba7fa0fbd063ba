#!/usr/bin/env bash
# AVIs for the media player and the video window, made with ffmpeg's libxvid. Their pictures
# show their own frame number over a pattern that changes every frame. Each has its first-pass
# statistics file (same encode, pass 1 then pass 2) and golden per-frame hashes of the decoded
# pictures in the player's pixel format (32-bit BGRA, the video's own size), one line a frame.
set -euo pipefail
out=$1
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
numbered() {
  echo "testsrc2=size=$1:rate=25,drawtext=fontfile=$font:text=%{frame_num}:x=8:y=8:fontsize=28:fontcolor=white:box=1:boxcolor=black"
}
golden() {
  ff -i "$out/$1.avi" -map 0:v -f framehash -hash md5 -pix_fmt bgra "$out/$1.framehash"
}
# encode NAME FRAMES [libxvid and audio options...]
encode() {
  local name=$1 frames=$2
  shift 2
  local src
  src=$(numbered 320x240)
  ff -f lavfi -i "$src" -frames:v "$frames" -c:v libxvid "$@" -an -pass 1 -passlogfile "$out/$name" -f avi /dev/null
  ff -f lavfi -i "$src" -frames:v "$frames" -c:v libxvid "$@" -pass 2 -passlogfile "$out/$name" "$out/$name.avi"
  mv "$out/$name-0.log" "$out/$name.pass"
  golden "$name"
}
encode video_bf0 300 -bf 0 -g 50
encode video_bf2 300 -bf 2 -g 50

# With a sound track beside the picture.
src=$(numbered 320x240)
ff -f lavfi -i "$src" -f lavfi -i "sine=frequency=440:sample_rate=44100" -frames:v 150 -map 0:v -map 1:a \
  -c:v libxvid -bf 2 -g 50 -c:a pcm_s16le -shortest "$out/video_audio.avi"
golden video_audio

# A file cut short, as by an interrupted copy: the index at its end is missing.
head -c $(( $(stat -c %s "$out/video_bf2.avi") * 6 / 10 )) "$out/video_bf2.avi" > "$out/video_truncated.avi"

# The shortest videos: no frame at all, and one frame held back by the B-frame delay.
ff -f lavfi -i "$(numbered 320x240)" -frames:v 0 -c:v libxvid "$out/video_zero.avi"
ff -f lavfi -i "$(numbered 320x240)" -frames:v 1 -c:v libxvid -bf 2 "$out/video_one.avi"
golden video_one

# Damage in the middle: 16 KiB of the picture data overwritten, the index intact.
cp "$out/video_bf2.avi" "$out/video_damaged.avi"
head -c 16384 /dev/zero | tr '\0' '\125' |
  dd of="$out/video_damaged.avi" bs=1 seek=$(( $(stat -c %s "$out/video_bf2.avi") / 2 )) conv=notrunc status=none

# Files that are not videos the player can show.
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -c:a pcm_s16le "$out/video_sound_only.avi"
printf 'This is a text file, not a video.\n' > "$out/video_not_avi.avi"
