#!/usr/bin/env bash
# Installs the build into an empty prefix and checks that every file lands where desktop
# environments look for it, that the refreshed caches tie *.pass and *.stats to the menu entry,
# that the entry's program and icon are the installed ones, and that the uninstall the README
# gives leaves none of our files behind.
set -uo pipefail
build=${1:?usage: check_install.sh BUILD_DIR PREFIX VERSION}
prefix=${2:?usage: check_install.sh BUILD_DIR PREFIX VERSION}
version=${3:?usage: check_install.sh BUILD_DIR PREFIX VERSION}
type=text/x-xvid-stats
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$prefix"
# The default component holds every install rule; installing it by name writes its own
# manifest, so the build tree's install_manifest.txt of a real install stays as it was.
manifest="$build/install_manifest_Unspecified.txt"
if ! XDG_DATA_DIRS="$prefix/share" "${CMAKE:-cmake}" --install "$build" --prefix "$prefix" --component Unspecified >"$prefix.log" 2>&1; then
  cat "$prefix.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi

bin="$prefix/bin/brevantis"
entry="$prefix/share/applications/brevantis.desktop"
package="$prefix/share/mime/packages/brevantis.xml"
icon="$prefix/share/icons/hicolor/scalable/apps/brevantis.svg"
metainfo="$prefix/share/metainfo/invalid.tamberlow.Brevantis.metainfo.xml"
manual="$prefix/share/man/man1/brevantis.1.gz"
docs=("$prefix/share/doc/brevantis/copyright" "$prefix/share/doc/brevantis/changelog.gz")
[ -x "$bin" ] || fail "no executable $bin"
for file in "$entry" "$package" "$icon" "$metainfo" "$manual" "${docs[@]}"; do
  [ -f "$file" ] || fail "$file is missing"
done

desktop-file-validate "$entry" || fail "the installed desktop entry does not validate"
xmllint --noout "$icon" || fail "the icon is not well-formed"
[ "$(xmllint --xpath "local-name(/*)" "$icon" 2>/dev/null)" = svg ] || fail "the icon is not an SVG"

key() { sed -n "s/^$1=//p" "$entry"; }
exec_line=$(key Exec)
[ "${exec_line%% *}" = "$(basename "$bin")" ] || fail "Exec runs \"${exec_line%% *}\", not the installed $(basename "$bin")"
# A list of files, each passed as an argument, the way the command line takes them.
case " $exec_line " in *" %F "*) ;; *) fail "Exec does not pass the files (%F): $exec_line" ;; esac
[ "$(key Icon)" = "$(basename "$icon" .svg)" ] || fail "Icon=$(key Icon) is not the installed icon"
for listed in $type text/x-first-pass-log video/x-msvideo; do
  case ";$(key MimeType)" in *";$listed;"*) ;; *) fail "MimeType does not list $listed" ;; esac
done

# The caches the install refreshed: a file manager maps *.pass to the type and the type to us.
for glob in '*.pass' '*.stats'; do
  grep -qxF "50:$type:$glob" "$prefix/share/mime/globs2" 2>/dev/null || fail "$glob is not $type in the installed database"
done
grep -q "^$type=.*brevantis.desktop" "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
  fail "the installed menu cache does not open $type with brevantis.desktop"

[ "$("$bin" --version 2>/dev/null)" = "Brevantis $version" ] || fail "the installed binary does not answer --version"

# The uninstall of the README: remove what the manifest lists, then refresh the caches.
[ -f "$manifest" ] || fail "no manifest $manifest"
xargs -d '\n' rm -f -- <"$manifest"
update-mime-database "$prefix/share/mime" >/dev/null 2>&1
update-desktop-database "$prefix/share/applications"
for file in "$bin" "$entry" "$package" "$icon" "$metainfo" "$manual" "${docs[@]}"; do
  [ -e "$file" ] && fail "$file is left after the uninstall"
done
grep -qs "$type" "$prefix/share/mime/globs2" && fail "the type is left in the database after the uninstall"
grep -qs brevantis "$prefix/share/applications/mimeinfo.cache" && fail "the menu cache still names us after the uninstall"

[ "$failures" -eq 0 ] && echo "all install checks passed"
exit $((failures > 0))
