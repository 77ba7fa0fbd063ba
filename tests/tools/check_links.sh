#!/usr/bin/env bash
# Fails when a test binary needs a shared library that the library it tests does not link:
# BINARY, then patterns (extended regular expressions) of the libraries it must not need.
set -euo pipefail
binary=$1
shift
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
status=0
for pattern in "$@"; do
  if found=$(grep -E "$pattern" <<<"$needed"); then
    echo "$(basename "$binary") needs ${found//$'\n'/ } (matched by $pattern)"
    status=1
  fi
done
exit $status
