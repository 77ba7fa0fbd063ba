#!/usr/bin/env bash
# Window bounds under a real window manager. On an X server of its own with openbox, the
# program opens a video and its statistics three times in a row, shows its statistics window
# and is closed each time with File › Exit. Each window's outer frame, as the window system itself reports it (xwininfo and
# _NET_FRAME_EXTENTS), must be what the store holds after the run, and the next run must show
# every window exactly there again: nothing grows by its frame or creeps from run to run.
set -uo pipefail
bin=${1:?usage: check_window_bounds.sh BINARY FIXTURE_DIR}
fixtures=${2:?usage: check_window_bounds.sh BINARY FIXTURE_DIR}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed, so no X server can be started"
  exit 77
fi
for tool in openbox xwininfo xprop xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (scripts/packages-test.txt lists its package)"
    exit 1
  fi
done

# Waits up to about half a minute for a command to succeed (a loaded machine is slow).
await() {
  local i
  for i in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# A display number the server picks itself, so that parallel tests never collide.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
if ! await test -s "$work/display"; then
  echo "SKIP: no X server could be started:"
  cat "$work/xvfb.log"
  exit 77
fi
export DISPLAY=":$(head -n1 "$work/display")"
# The X server's windows, whatever the test runner sets for the others.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
mkdir -p "$work/wm"
XDG_CONFIG_HOME="$work/wm" openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
if ! await sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'; then
  echo "FAIL: openbox did not start"
  cat "$work/openbox.log"
  exit 1
fi

cp "$fixtures/small.avi" "$fixtures/small.pass" "$work/"
export XDG_CONFIG_HOME="$work/config"
store="$XDG_CONFIG_HOME/Tamberlow/Brevantis.reg"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The mapped top-level window of process $1 with the title $2.
window_of() {
  local id
  for id in $(xdotool search --all --pid "$1" --name "^$2\$" 2>/dev/null); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}

# Whether process $1 shows a menu: a mapped window of its own beside its four windows.
menu_open() {
  local id mapped=0
  for id in $(xdotool search --all --pid "$1" --name '' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && mapped=$((mapped + 1))
  done
  [ "$mapped" -gt 4 ]
}

# "LEFT TOP WIDTH HEIGHT" of a window's outer frame: its inside as the server has it, grown
# by the frame extents the window manager announces.
frame_of() {
  local info extents x y w h l r t b
  info=$(xwininfo -id "$1") || return 1
  x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  w=$(awk '/^  Width:/ {print $2}' <<<"$info")
  h=$(awk '/^  Height:/ {print $2}' <<<"$info")
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS) || return 1
  read -r l r t b < <(sed -n 's/.*= //; s/,//gp' <<<"$extents")
  [ -n "$b" ] || return 1
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# "LEFT TOP WIDTH HEIGHT" stored for the key $1 ("" for the main window, "\Graph", "\Video").
stored_of() {
  local header="[HKEY_CURRENT_USER\\Software\\Tamberlow\\Brevantis$1]" line inside=0 name hex
  declare -A value=()
  while IFS= read -r line; do
    line=${line%$'\r'}
    if [[ $line == \[* ]]; then
      [ "$line" = "$header" ] && inside=1 || inside=0
    elif [ $inside -eq 1 ] && [[ $line =~ ^\"(Left|Top|Width|Height)\"=dword:([0-9a-fA-F]{8})$ ]]; then
      name=${BASH_REMATCH[1]}
      hex=$((16#${BASH_REMATCH[2]}))
      value[$name]=$((hex >= 2147483648 ? hex - 4294967296 : hex))
    fi
  done <"$store"
  echo "${value[Left]-} ${value[Top]-} ${value[Width]-} ${value[Height]-}"
}

windows="main graph video statistics"
declare -A titles=([main]=Brevantis [graph]=Graph [video]=Video [statistics]=Statistics)
declare -A keys=([main]="" [graph]="\\Graph" [video]="\\Video" [statistics]="\\Statistics")
declare -A expected

# Whether the frame of window $1 is what is expected of it ("*" matches any value).
frame_matches() {
  local want got i
  got=$(frame_of "${ids[$1]}") || return 1
  read -ra want <<<"${expected[$1]}"
  read -ra got <<<"$got"
  for i in 0 1 2 3; do
    [ "${want[$i]}" = "*" ] || [ "${want[$i]}" = "${got[$i]}" ] || return 1
  done
}
frames_as_expected() { frame_matches main && frame_matches graph && frame_matches video; }

# The first run has no store: the graph and the video window take their default placement as
# outer frames, the main window its default outer size where the window manager puts it; the
# video window is fitted to its picture; the statistics window, shown from the View menu, sits
# where the window manager puts it.
expected=([main]="* * 1088 750" [graph]="191 108 1088 750" [video]="396 264 * *" [statistics]="* * * *")
for run in 1 2 3; do
  "$bin" "$work/small.avi" /auto >"$work/run$run.log" 2>&1 &
  program=$!
  pids+=("$program")
  declare -A ids=()
  for window in main graph video; do
    if ! ids[$window]=$(await window_of "$program" "${titles[$window]}"); then
      fail "run $run: the ${titles[$window]} window was never shown"
      cat "$work/run$run.log"
      exit 1
    fi
  done
  if ! await frames_as_expected; then
    for window in main graph video; do
      frame_matches "$window" ||
        fail "run $run: the ${titles[$window]} window's frame is $(frame_of "${ids[$window]}"), expected ${expected[$window]}"
    done
  fi
  # The video window is in front of the large graph window shown after it.
  stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g')
  order=""
  for id in $stacking; do
    case $((id)) in
      "${ids[graph]}") order+="graph " ;;
      "${ids[video]}") order+="video " ;;
    esac
  done
  [ "$order" = "graph video " ] || fail "run $run: bottom to top the windows stack as: $order"
  xdotool windowactivate --sync "${ids[main]}" key --clearmodifiers ctrl+3
  if ! ids[statistics]=$(await window_of "$program" Statistics); then
    fail "run $run: View › Statistics showed no window"
    exit 1
  fi
  await frame_matches statistics ||
    fail "run $run: the Statistics window's frame is $(frame_of "${ids[statistics]}"), expected ${expected[statistics]}"
  if [ "$run" -eq 1 ]; then
    # Moved and resized as a user would, so that the next runs restore bounds of the user's
    # own; the video window is only moved, since it fits its picture whenever a video opens.
    xdotool windowmove --sync "${ids[graph]}" 240 160 windowsize --sync "${ids[graph]}" 900 600
    xdotool windowmove --sync "${ids[video]}" 700 500
  fi
  # Every window shows the program's icon, not the window manager's generic one.
  for window in $windows; do
    await sh -c "xprop -id ${ids[$window]} _NET_WM_ICON | grep -q 'Icon ('" ||
      fail "run $run: the ${titles[$window]} window has no icon"
  done
  declare -A shown=()
  for window in $windows; do shown[$window]=$(frame_of "${ids[$window]}"); done

  # File › Exit through the keyboard, as a user would: Alt+F opens the menu, X is Exit.
  xdotool windowactivate --sync "${ids[main]}" key --clearmodifiers alt+f
  if ! await menu_open "$program"; then
    fail "run $run: Alt+F opened no menu"
    exit 1
  fi
  xdotool key --clearmodifiers x
  if ! await sh -c "! kill -0 $program 2>/dev/null"; then
    fail "run $run: File › Exit did not end the program"
    exit 1
  fi
  wait "$program"
  status=$?
  [ "$status" -eq 0 ] || fail "run $run: the program ended with exit code $status"

  for window in $windows; do
    stored=$(stored_of "${keys[$window]}")
    [ "$stored" = "${shown[$window]}" ] ||
      fail "run $run: the ${titles[$window]} window was shown at ${shown[$window]} and stored as $stored"
    expected[$window]=$stored
  done
  echo "run $run: main ${shown[main]}, graph ${shown[graph]}, video ${shown[video]}, statistics ${shown[statistics]}"
done

if [ "$failures" -ne 0 ]; then
  cat "$work"/run*.log
  echo "$failures failure(s)"
  exit 1
fi
echo "every window kept its outer frame over three runs"
