#!/usr/bin/env bash
# Makes the test fixtures into the folder given: every tests/tools/fixtures.d/*.sh is run with
# that folder as its argument. Real statistics files and AVIs come from ffmpeg's libxvid.
# Runs again only when a fixture script changed.
set -euo pipefail
out=${1:?usage: make_fixtures.sh OUTPUT_DIR}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
stamp=$(cat "$here"/make_fixtures.sh "$here"/fixtures.d/*.sh | sha1sum | cut -d' ' -f1)
if [ -f "$out/.stamp" ] && [ "$(cat "$out/.stamp")" = "$stamp" ]; then
  exit 0
fi
for script in "$here"/fixtures.d/*.sh; do
  bash "$script" "$out"
done
echo "$stamp" > "$out/.stamp"
