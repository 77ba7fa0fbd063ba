#!/usr/bin/env bash
# Broken and foreign files named .avi, made from a real libxvid AVI whose pictures show their
# frame number: cut at several points, the index wiped, noise in the header or in the frames,
# no frames at all, absurd picture sizes, sound only, and files that are no AVI at all. The
# noise comes from bash's generator with fixed seeds, so every run makes the same bytes.
set -euo pipefail
out=${1:?usage: 30-malformed.sh OUTPUT_DIR}
ff() { ffmpeg -hide_banner -loglevel error -nostdin -y "$@"; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
src="testsrc2=size=320x240:rate=25,drawtext=fontfile=$font:text=%{frame_num}:x=8:y=8:fontsize=28:fontcolor=white:box=1:boxcolor=black"

base="$out/bad_base.avi"
ff -f lavfi -i "$src" -frames:v 100 -c:v libxvid -bf 2 -g 25 "$base"
ff -i "$base" -map 0:v -f framehash -hash md5 -pix_fmt bgra "$out/bad_base.framehash"
size=$(stat -c %s "$base")

# The byte offset of the first (or with "last", the last) occurrence of a chunk tag.
tag_offset() { grep -obUa -- "$2" "$1" | cut -d: -f1 | { if [ "${3:-}" = last ]; then tail -1; else head -1; fi; }; }
# Writes the bytes given as hexadecimal pairs at an offset, in place.
poke() {
  local file=$1 offset=$2 hex=$3 escaped
  escaped=$(printf '%s' "$hex" | sed 's/../\\x&/g')
  printf '%b' "$escaped" | dd of="$file" bs=1 seek="$offset" conv=notrunc status=none
}
le32() { printf '%02x%02x%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }
# COUNT pseudo-random bytes as hexadecimal pairs, from bash's generator seeded by the caller.
random_hex() {
  local i hex=
  for ((i = 0; i < $1; ++i)); do hex+=$(printf '%02x' $((RANDOM & 255))); done
  printf '%s' "$hex"
}
cut_at() { head -c "$2" "$base" > "$out/$1"; }

movi=$(tag_offset "$base" movi)
idx1=$(tag_offset "$base" idx1 last)
avih=$(tag_offset "$base" avih)
strh=$(tag_offset "$base" strh)
strf=$(tag_offset "$base" strf)

# Cut short: inside the RIFF header, inside the stream header, and at 10, 50 and 90 percent.
cut_at bad_cut_riff.avi 12
cut_at bad_cut_header.avi $((strh + 20))
cut_at bad_cut_10.avi $((size / 10))
cut_at bad_cut_50.avi $((size / 2))
cut_at bad_cut_90.avi $((size * 9 / 10))

# The index: its entries zeroed behind an intact tag, and the whole chunk tag included.
idx_bytes=$((size - idx1))
cp "$base" "$out/bad_index_zeroed.avi"
dd if=/dev/zero of="$out/bad_index_zeroed.avi" bs=1 seek=$((idx1 + 8)) count=$((idx_bytes - 8)) \
  conv=notrunc status=none
cp "$base" "$out/bad_index_gone.avi"
dd if=/dev/zero of="$out/bad_index_gone.avi" bs=1 seek="$idx1" count="$idx_bytes" conv=notrunc status=none

# Noise: single bytes scattered over the main and stream headers; those headers all random;
# single bytes scattered over the frames' data.
headers=$((strf + 48 - avih))
cp "$base" "$out/bad_header_noise.avi"
RANDOM=9
for ((i = 0; i < 12; ++i)); do
  poke "$out/bad_header_noise.avi" $((avih + RANDOM % headers)) "$(random_hex 1)"
done
cp "$base" "$out/bad_header_random.avi"
RANDOM=17
poke "$out/bad_header_random.avi" $((avih + 8)) "$(random_hex $((headers - 8)))"
cp "$base" "$out/bad_data_noise.avi"
RANDOM=23
for ((i = 0; i < 400; ++i)); do
  poke "$out/bad_data_noise.avi" $((movi + 12 + (RANDOM * 32768 + RANDOM) % (idx1 - movi - 12))) "$(random_hex 1)"
done

# An AVI with a video stream and no frames.
ff -f lavfi -i "$src" -frames:v 0 -c:v libxvid "$out/bad_no_frames.avi"

# Absurd picture sizes in the main header, the stream's frame rectangle and the bitmap header.
dims() {
  local file=$1 width=$2 height=$3
  cp "$base" "$file"
  poke "$file" $((avih + 8 + 32)) "$(le32 "$width")$(le32 "$height")"
  poke "$file" $((strh + 8 + 48)) "00000000ff7fff7f"
  poke "$file" $((strf + 8 + 4)) "$(le32 "$width")$(le32 "$height")"
}
dims "$out/bad_dims_huge.avi" 2147483647 2147483647
dims "$out/bad_dims_wide.avi" 1000000 2
dims "$out/bad_dims_zero.avi" 0 0

# Sound only; and files that are not AVIs at all.
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=2" -c:a pcm_s16le "$out/bad_audio_only.avi"
printf 'Frame type, quantizer and length, one line a frame.\n' > "$out/bad_text.avi"
ff -f lavfi -i "testsrc2=size=64x48" -frames:v 1 -f image2 -c:v png "$out/bad_png.avi"
: > "$out/bad_empty.avi"
