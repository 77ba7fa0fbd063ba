#!/usr/bin/env bash
# The shared-mime-info package made from the table of file kinds: well-formed XML, the XviD
# statistics type with exactly the globs *.pass and *.stats, the first-pass log type known by
# the encoders' default names and by its first line, both kinds of plain text, accepted by
# update-mime-database beside the system's own database, and files resolved to the types a
# file manager (GIO) then shows: a log by its content too, every other .log left alone.
set -uo pipefail
xml=${1:?usage: check_mime.sh PACKAGE.xml}
stats=text/x-xvid-stats
logs=text/x-first-pass-log
system=/usr/share/mime/packages/freedesktop.org.xml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

xmllint --noout "$xml" || fail "$xml is not well-formed XML"

query() { xmllint --xpath "$1" "$xml" 2>/dev/null; }
type_query() { query "//*[local-name()='mime-type'][@type='$1']$2"; }
[ "$(query "string(/*[local-name()='mime-info']/namespace::*[name()=''])")" = \
  "http://www.freedesktop.org/standards/shared-mime-info" ] || fail "wrong or missing namespace"
[ "$(query "count(//*[local-name()='mime-type'])")" = 2 ] || fail "expected two MIME types"
for type in $stats $logs; do
  [ "$(type_query $type "/*[local-name()='sub-class-of']/@type" | sed -E 's/^ *type="(.*)"$/\1/')" = text/plain ] ||
    fail "$type is not a subclass of text/plain"
  [ -n "$(type_query $type "/*[local-name()='comment']/text()")" ] || fail "$type has no comment for file managers"
done
globs() { type_query "$1" "/*[local-name()='glob']/@pattern" | sed -E 's/^ *pattern="(.*)"$/\1/' | sort | tr '\n' ' '; }
[ "$(globs $stats)" = "*.pass *.stats " ] || fail "$stats globs are \"$(globs $stats)\", not \"*.pass *.stats\""
[ "$(globs $logs)" = "*.log ffmpeg2pass-0.log x264_2pass.log x265_2pass.log " ] || fail "$logs globs are \"$(globs $logs)\""
[ "$(type_query $logs "//*[local-name()='match']/@value" | sed -E 's/^ *value="(.*)"$/\1/')" = "#options:" ] ||
  fail "$logs is not told by a first line #options:"

# Compile it beside the system database, the way a desktop sees it after an install.
mkdir -p "$work/share/mime/packages"
cp "$xml" "$work/share/mime/packages/"
[ -f "$system" ] && cp "$system" "$work/share/mime/packages/"
XDG_DATA_DIRS="$work/share" update-mime-database "$work/share/mime" >/dev/null 2>"$work/err"
[ -s "$work/err" ] && fail "update-mime-database complained: $(cat "$work/err")"
for glob in '*.pass' '*.stats'; do
  owners=$(awk -F: -v g="$glob" '$3 == g { print $2 }' "$work/share/mime/globs2" | sort -u | tr '\n' ' ')
  [ "$owners" = "$stats " ] || fail "$glob belongs to \"$owners\" instead of $stats"
done
for type in $stats $logs; do
  grep -qxF "$type text/plain" "$work/share/mime/subclasses" || fail "the compiled database lacks $type as text/plain"
done

# name | first line | the type a file manager shows
mkdir -p "$work/files"
x264='#options: 1280x720 fps=25/1 timebase=1/25 bitdepth=8 cabac=1'
xvid='# XviD 2pass stat file (core version 1.1-127)'
cases=(
  "movie.pass|$xvid|$stats"
  "movie.STATS|$xvid|$stats"
  "x264_2pass.log|in:0 out:0 type:I|$logs"
  "ffmpeg2pass-0.log|in:0 out:0 type:1 q:2|$logs"
  "movie-0.log|$x264|$logs"
  "passlog|$x264|$logs"
  "server.log|server started|text/x-log"
  "movie.log|in:0 out:0 type:1 q:2|text/x-log"
)
if command -v gio >/dev/null; then
  for case in "${cases[@]}"; do
    IFS='|' read -r name line expected <<<"$case"
    printf '%s\n' "$line" >"$work/files/$name"
    got=$(XDG_DATA_HOME="$work/none" XDG_DATA_DIRS="$work/share" gio info -a standard::content-type \
      "$work/files/$name" 2>/dev/null | sed -n 's/^ *standard::content-type: //p')
    [ "$got" = "$expected" ] || fail "$name is \"$got\", not $expected"
  done
else
  fail "gio is not installed (libglib2.0-bin), so the types files get are not checked"
fi

[ "$failures" -eq 0 ] && echo "all MIME checks passed"
exit $((failures > 0))
