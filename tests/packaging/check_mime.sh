#!/usr/bin/env bash
# The shared-mime-info package: well-formed XML, the statistics type as a kind of plain text
# with exactly the globs *.pass and *.stats, and accepted by update-mime-database together with
# the system's own database, where no other type claims the two globs.
# (Debian ships no schema for these files, so the compiled database is the check.)
set -uo pipefail
xml=${1:?usage: check_mime.sh PACKAGE.xml}
type=text/x-xvid-stats
system=/usr/share/mime/packages/freedesktop.org.xml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

xmllint --noout "$xml" || fail "$xml is not well-formed XML"

query() { xmllint --xpath "$1" "$xml" 2>/dev/null; }
[ "$(query "string(/*[local-name()='mime-info']/namespace::*[name()=''])")" = \
  "http://www.freedesktop.org/standards/shared-mime-info" ] || fail "wrong or missing namespace"
[ "$(query "count(//*[local-name()='mime-type'])")" = 1 ] || fail "expected one MIME type"
[ "$(query "string(//*[local-name()='mime-type']/@type)")" = "$type" ] || fail "the type is not $type"
[ "$(query "string(//*[local-name()='sub-class-of']/@type)")" = text/plain ] || fail "not a subclass of text/plain"
[ -n "$(query "string(//*[local-name()='comment'])")" ] || fail "no comment for file managers to show"
globs=$(query "//*[local-name()='glob']/@pattern" | sed -E 's/^ *pattern="(.*)"$/\1/' | sort | tr '\n' ' ')
[ "$globs" = "*.pass *.stats " ] || fail "globs are \"$globs\", not \"*.pass *.stats\""

# Compile it beside the system database, the way a desktop sees it after an install.
mkdir -p "$work/mime/packages"
cp "$xml" "$work/mime/packages/"
[ -f "$system" ] && cp "$system" "$work/mime/packages/"
XDG_DATA_DIRS="$work" update-mime-database "$work/mime" >/dev/null 2>"$work/err"
[ -s "$work/err" ] && fail "update-mime-database complained: $(cat "$work/err")"
for glob in '*.pass' '*.stats'; do
  owners=$(awk -F: -v g="$glob" '$3 == g { print $2 }' "$work/mime/globs2" | sort -u | tr '\n' ' ')
  [ "$owners" = "$type " ] || fail "$glob belongs to \"$owners\" instead of $type"
done
grep -qxF "$type text/plain" "$work/mime/subclasses" || fail "the compiled database lacks $type as text/plain"

[ "$failures" -eq 0 ] && echo "all MIME checks passed"
exit $((failures > 0))
