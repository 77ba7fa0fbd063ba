#!/usr/bin/env bash
# --help and --version answer on stdout with exit code 0 before the program opens a display:
# every run here has no display and a platform plugin that does not exist, so a run that got
# as far as the application object would abort instead.
set -uo pipefail
bin=${1:?usage: check_cli.sh BINARY VERSION}
version=${2:?usage: check_cli.sh BINARY VERSION}
ulimit -c 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# The subshell keeps the shell's own note on an aborted run out of the log.
headless() {
  (env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=brevantis-no-such-platform "$bin" "$@" \
    >"$work/out" 2>"$work/err"; exit $?) 2>/dev/null
}
fail() {
  echo "FAIL: $*"
  echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"
  failures=$((failures + 1))
}

# The environment itself: a normal start must fail in it, or the cases below prove nothing.
if headless "$work/missing.pass"; then
  fail "a normal start succeeded without a display"
fi

help_first_line='Usage: brevantis [FILE]... [/auto]'
version_text="Brevantis $version"

# arguments | expected first line of stdout
cases=(
  "--version|$version_text"
  "--help|$help_first_line"
  "a.pass --help|$help_first_line"
  "/auto movie.avi --version|$version_text"
  "--version --help|$version_text"
  "--help --version|$help_first_line"
)
for case in "${cases[@]}"; do
  read -r -a args <<<"${case%%|*}"
  expected=${case#*|}
  headless "${args[@]}"
  code=$?
  if [ "$code" -ne 0 ]; then
    fail "brevantis ${args[*]}: exit code $code instead of 0"
    continue
  fi
  [ "$(head -n 1 "$work/out")" = "$expected" ] || fail "brevantis ${args[*]}: first line is not \"$expected\""
  [ -s "$work/err" ] && fail "brevantis ${args[*]}: wrote to stderr"
done

# --version prints one line and nothing else.
headless --version
[ "$(cat "$work/out")" = "$version_text" ] || fail "--version printed more than \"$version_text\""

# The help names both options, the switch, what the program opens and the names the lookup
# beside a video tries.
headless --help
for word in --help --version /auto .pass .stats .log .avi .mkv .mp4 NAME-0.log x264_2pass.log \
            x265_2pass.log ffmpeg2pass-0.log ../stats/NAME.pass; do
  grep -qF -- "$word" "$work/out" || fail "--help does not mention $word"
done

# Only the exact options are options, and any other argument that starts with "-" is refused
# with status 2 and the usage before anything starts, whether a file follows or not.
# arguments | the option refused
for case in "-h|-h" "--HELP|--HELP" "-version|-version" "--help=x|--help=x" "--bogus x.log|--bogus" \
            "x.log -x.pass|-x.pass" "-|-" "--bogus a.pass -- b.pass|--bogus"; do
  read -r -a args <<<"${case%%|*}"
  other=${case#*|}
  headless "${args[@]}"
  code=$?
  if [ "$code" -ne 2 ] || [ -s "$work/out" ] || ! grep -qxF -- "brevantis: unknown option $other" "$work/err" ||
     ! grep -qF "$help_first_line" "$work/err"; then
    fail "brevantis $other: exit code $code, not refused with the usage"
  fi
done

# After "--" every argument is a file: the windowed program starts (and fails without a display).
headless -- -x.pass
code=$?
[ "$code" -ne 0 ] && [ "$code" -ne 2 ] || fail "brevantis -- -x.pass: exit code $code"
headless -- --help
[ -s "$work/out" ] && fail "brevantis -- --help printed the help"

# A text that cannot be written is reported by the exit code.
if env -u DISPLAY QT_QPA_PLATFORM=brevantis-no-such-platform "$bin" --version >/dev/full 2>/dev/null; then
  echo "FAIL: --version into a full device exited with 0"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "all command-line checks passed"
exit $((failures > 0))
