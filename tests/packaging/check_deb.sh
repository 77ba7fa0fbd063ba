#!/usr/bin/env bash
# Builds the Debian package from the build tree into a fresh folder and checks it with
# dpkg-deb and lintian: the files it installs, the dependencies it declares, no error and no
# warning of lintian, the metainfo it installs accepted by appstreamcli, and that the packaged
# program answers --version.
set -uo pipefail
build=${1:?usage: check_deb.sh BUILD_DIR WORK_DIR VERSION}
work=${2:?usage: check_deb.sh BUILD_DIR WORK_DIR VERSION}
version=${3:?usage: check_deb.sh BUILD_DIR WORK_DIR VERSION}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
if ! (cd "$work" && "${CPACK:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1); then
  cat "$work/cpack.log"
  echo "FAIL: cpack -G DEB failed"
  exit 1
fi
deb="$work/brevantis_${version}_amd64.deb"
[ -f "$deb" ] || { ls "$work"; echo "FAIL: no $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = brevantis ] || fail "package name is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version is $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/brevantis ./usr/libexec/brevantis/brevantis-gui ./usr/share/applications/brevantis.desktop \
            ./usr/share/mime/packages/brevantis.xml ./usr/share/icons/hicolor/scalable/apps/brevantis.svg \
            ./usr/share/metainfo/invalid.tamberlow.Brevantis.metainfo.xml ./usr/share/man/man1/brevantis.1.gz \
            ./usr/share/doc/brevantis/copyright ./usr/share/doc/brevantis/changelog.gz; do
  grep -qxF "$file" <<<"$contents" || fail "$file is not in the package"
done
# Caches are the package manager's to build; a package that ships them breaks other packages.
grep -q 'mime/mime.cache\|mimeinfo.cache' <<<"$contents" && fail "the package ships a desktop cache"

# Every shared library the program links is declared by its package, none is bundled.
depends=$(field Depends)
names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libavcodec59 libavformat59 \
           libavutil57 libswscale6 libswresample4 libstdc++6 libc6 fonts-dejavu-core; do
  grep -qxF "$pkg" <<<"$names" || fail "Depends lacks $pkg: $depends"
done
grep -qE '\.so(\.|$)' <<<"$contents" && fail "the package bundles a shared library"

# The description's lines within 80 columns, the long part naming what the program opens.
description=$(field Description)
awk 'length > 80 { exit 1 }' <<<"$description" || fail "a description line is longer than 80 columns"
for word in XviD x264 x265 FFmpeg .log Matroska MP4; do
  grep -qF -- "$word" <<<"$description" || fail "the description does not name $word"
done

# Debian's own check: no error and no warning (informational tags are allowed).
if command -v lintian >/dev/null; then
  lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
  grep -E '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"
else
  fail "lintian is not installed"
fi

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/invalid.tamberlow.Brevantis.metainfo.xml" >"$work/as.log" 2>&1 ||
  fail "appstreamcli refuses the packaged metainfo: $(cat "$work/as.log")"
# The manual page lists every option --help lists, and the exit statuses.
manual=$(zcat "$work/root/usr/share/man/man1/brevantis.1.gz" | sed 's/\\-/-/g')
for option in $("$work/root/usr/bin/brevantis" --help | grep -oE '^  --[a-z-]+'); do
  grep -qE "^\.BI? \"?$option( |\"|$)" <<<"$manual" || fail "the manual page lacks $option"
done
grep -q '^\.SH "EXIT STATUS"' <<<"$manual" || fail "the manual page has no exit statuses"
[ "$(zcat "$work/root/usr/share/doc/brevantis/changelog.gz" | head -n 1 | cut -d' ' -f2)" = "($version)" ] ||
  fail "the changelog's first entry is not version $version"
out=$("$work/root/usr/bin/brevantis" --version 2>&1) || fail "the packaged program failed: $out"
[ "$out" = "Brevantis $version" ] || fail "the packaged program says \"$out\""
for program in usr/bin/brevantis usr/libexec/brevantis/brevantis-gui; do
  file "$work/root/$program" 2>/dev/null | grep -q 'not stripped' && fail "$program is not stripped"
done
# The front finds the windowed program where the package put it: a picture of a missing video
# is the windowed program's own refusal.
out=$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/brevantis" --frame 0 --png "$work/x.png" "$work/none.avi" 2>&1)
status=$?
[ $status -eq 1 ] && grep -q 'No such file or directory' <<<"$out" || fail "the packaged front did not start the windowed program ($status): $out"

if [ $failures -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "Debian package checked: $deb"
