#!/usr/bin/env bash
# Files at the media path's bounds, made from libxvid AVIs: widths that are no multiple of 16,
# a sound track that changes its layout or rate, pictures that grow at a keyframe (within the
# bound and beyond it), and header fields that ask for absurd sound.
set -euo pipefail
out=${1:?usage: 40-bounds.sh OUTPUT_DIR}
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tag_offset() { grep -obUa -- "$2" "$1" | cut -d: -f1 | sed -n "${3:-1}p"; }
poke() {
  local escaped
  escaped=$(printf '%s' "$3" | sed 's/../\\x&/g')
  printf '%b' "$escaped" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# Widths under 16 and with a remainder of 8 to 15 by 16, where the conversion writes past a row.
for w in 40 600 632; do
  ff -f lavfi -i "testsrc2=size=${w}x48:rate=25" -frames:v 25 -c:v libxvid -bf 2 -g 10 "$out/bounds_w$w.avi"
  ff -i "$out/bounds_w$w.avi" -map 0:v -f framehash -hash md5 -pix_fmt bgra "$out/bounds_w$w.framehash"
done

# An AC-3 track that turns from stereo to mono at 3 s, and one that turns from 48 to 32 kHz.
sound_change() {
  local name=$1 first=$2 second=$3
  ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" $first -c:a ac3 -f ac3 "$tmp/a.ac3"
  ff -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" $second -c:a ac3 -f ac3 "$tmp/b.ac3"
  cat "$tmp/a.ac3" "$tmp/b.ac3" > "$tmp/ab.ac3"
  ff -f lavfi -i "testsrc2=size=64x48:rate=25" -i "$tmp/ab.ac3" -map 0:v -map 1:a -frames:v 150 \
    -c:v libxvid -c:a copy "$out/$name.avi"
}
sound_change bounds_sound_2to1 "-ac 2" "-ac 1"
sound_change bounds_sound_rate "-ac 2" "-ac 2 -ar 32000"

# Pictures that grow at the second keyframe: to 480 x 360, and to 4112 x 4112 (over the bound);
# and the pictures over the bound alone.
grow() {
  local name=$1 source=$2 frames=$3
  ff -f lavfi -i "testsrc2=size=160x120:rate=25" -frames:v 25 -c:v libxvid -bf 0 -g 25 -f m4v "$tmp/a.m4v"
  ff -f lavfi -i "$source" -frames:v "$frames" -c:v libxvid -bf 0 -g 25 -f m4v "$tmp/b.m4v"
  cat "$tmp/a.m4v" "$tmp/b.m4v" > "$tmp/ab.m4v"
  ff -fflags +genpts -r 25 -f m4v -i "$tmp/ab.m4v" -c:v copy "$out/$name.avi"
}
grow bounds_grow "testsrc2=size=480x360:rate=25" 25
grow bounds_grow_huge "color=c=gray:size=4112x4112:rate=25" 3
ff -fflags +genpts -r 25 -f m4v -i "$tmp/b.m4v" -c:v copy "$out/bounds_huge.avi"

# A picture with a sound track, and two fields changed in copies of it: the sound's time scale
# (2^20) and its sample rate (10^9).
base="$out/bounds_sound_base.avi"
ff -f lavfi -i "testsrc2=size=64x48:rate=25" -f lavfi -i "sine=frequency=440:sample_rate=22050" \
  -frames:v 60 -map 0:v -map 1:a -c:v libxvid -ac 1 -c:a pcm_s16le -shortest "$base"
strh=$(tag_offset "$base" strh 2)
strf=$(tag_offset "$base" strf 2)
cp "$base" "$out/bounds_sound_scale.avi"
poke "$out/bounds_sound_scale.avi" $((strh + 8 + 20)) "$(le32 $((1 << 20)))"
cp "$base" "$out/bounds_sound_rate_1ghz.avi"
poke "$out/bounds_sound_rate_1ghz.avi" $((strf + 8 + 4)) "$(le32 1000000000)"
