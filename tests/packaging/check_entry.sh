#!/usr/bin/env bash
# The menu entry made from the table of file kinds: clean for desktop-file-validate (not even a
# hint), and declaring every type the program opens: its two statistics types and the videos'.
set -uo pipefail
entry=${1:?usage: check_entry.sh brevantis.desktop}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate failed"
[ -n "$out" ] && fail "desktop-file-validate says: $out"
types=$(sed -n 's/^MimeType=//p' "$entry")
for type in text/x-xvid-stats text/x-first-pass-log video/x-msvideo video/x-matroska video/webm video/mp4 \
            video/quicktime video/mp2t; do
  case ";$types" in *";$type;"*) ;; *) fail "MimeType does not list $type: $types" ;; esac
done
comment=$(sed -n 's/^Comment=//p' "$entry")
for word in XviD x264 x265 FFmpeg; do
  grep -qF "$word" <<<"$comment" || fail "the Comment does not name $word: $comment"
done

[ "$failures" -eq 0 ] && echo "desktop entry checked"
exit $((failures > 0))
