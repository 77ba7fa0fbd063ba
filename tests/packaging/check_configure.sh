#!/usr/bin/env bash
# A plain configure, as an IDE runs it, succeeds without Google Benchmark and then builds no
# benchmark; asking for the benchmarks without it fails; with it found, they are built.
# (CMAKE_DISABLE_FIND_PACKAGE_benchmark stands for a machine without the package.)
set -uo pipefail
source=${1:?usage: check_configure.sh SOURCE_DIR WORK_DIR}
work=${2:?usage: check_configure.sh SOURCE_DIR WORK_DIR}
cmake=${CMAKE:-cmake}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
rm -rf "$work"

# configure NAME ARGS...: the exit status, the log in $work/NAME.log
configure() {
  local name=$1
  shift
  "$cmake" -S "$source" -B "$work/$name" "$@" >"$work/$name.log" 2>&1
}
has_bench() { grep -q 'StatsBench' "$work/$1/Makefile" 2>/dev/null; }
mkdir -p "$work"

configure plain -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON || fail "a plain configure without the package failed: $(tail -5 "$work/plain.log")"
has_bench plain && fail "a configure without the package has benchmarks"
grep -q 'Google Benchmark not found' "$work/plain.log" || fail "the configure does not say the benchmarks are off"

configure asked -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DBREVANTIS_BENCH=ON &&
  fail "-DBREVANTIS_BENCH=ON without the package configured"

if configure found; then
  has_bench found || fail "a configure with the package found has no benchmarks"
else
  fail "a plain configure with the package failed: $(tail -5 "$work/found.log")"
fi
configure off -DBREVANTIS_BENCH=OFF && ! has_bench off || fail "-DBREVANTIS_BENCH=OFF still has benchmarks"

[ "$failures" -eq 0 ] && rm -rf "$work" && echo "configure checks passed"
exit $((failures > 0))
