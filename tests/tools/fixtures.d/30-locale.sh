#!/usr/bin/env bash
# A German locale (decimal comma) compiled into the fixture folder, for the tests that prove
# number text ignores the process locale. Without localedef the tests that need it skip.
set -euo pipefail
out=${1:?usage: 30-locale.sh OUTPUT_DIR}
mkdir -p "$out/locales"
if command -v localedef >/dev/null 2>&1; then
  localedef -i de_DE -f UTF-8 "$out/locales/de_DE.UTF-8" || echo "localedef failed; locale tests will skip" >&2
fi
