#!/usr/bin/env bash
# Window bounds and stacking under a real window manager, on X servers of the test's own with
# openbox. On a 1600 x 1200 screen the program opens a video and its statistics three times in
# a row, shows its statistics window and is closed each time with File › Exit. Each window's
# outer frame, as the window system itself reports it (xwininfo and _NET_FRAME_EXTENTS), must
# be what the store holds after the run, and the next run must show every window exactly there
# again: nothing grows by its frame or creeps from run to run. A file opened from the recent
# list while the graph window stands behind the main window brings the graph window to the
# front and the video window in front of it. A first run's start-up error box is centred on
# the main window as placed. A video window fitted to a 1280 x 720 picture stays on a
# 1600 x 900 screen, and on a 2560 x 1600 screen at a scale factor of 2, where the windows
# also stand in the same device pixels on every run.
set -uo pipefail
bin=${1:?usage: check_window_bounds.sh BINARY FIXTURE_DIR}
fixtures=${2:?usage: check_window_bounds.sh BINARY FIXTURE_DIR}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}" "${xpids[@]}"; do kill "$pid" 2>/dev/null; done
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

# Starts an X server with one screen of size $1 and openbox on it; the program's windows are
# scaled by $2. Stops the one started before.
start_x() {
  stop_x
  # A display number the server picks itself, so that parallel tests never collide.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  xpids=($!)
  if ! await test -s "$work/display"; then
    echo "SKIP: no X server could be started:"
    cat "$work/xvfb.log"
    exit 77
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  export QT_SCALE_FACTOR=$2
  mkdir -p "$work/wm"
  XDG_CONFIG_HOME="$work/wm" openbox >"$work/openbox.log" 2>&1 &
  xpids+=($!)
  if ! await sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'; then
    echo "FAIL: openbox did not start"
    cat "$work/openbox.log"
    exit 1
  fi
}
xpids=()
stop_x() {
  local pid
  for pid in "${xpids[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  xpids=()
}
# The X server's windows, whatever the test runner sets for the others.
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY QT_SCREEN_SCALE_FACTORS QT_ENABLE_HIGHDPI_SCALING

cp "$fixtures/small.avi" "$fixtures/small.pass" "$work/"
# A 1280 x 720 video, wider than a 1600-pixel screen leaves room for at the video window's
# default place and than a 2560-pixel screen at a scale factor of 2: one second of libxvid.
if ! ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "testsrc2=size=1280x720:rate=25" -frames:v 25 \
  -c:v libxvid -g 25 -an "$work/wide.avi"; then
  echo "FAIL: ffmpeg made no 1280 x 720 video"
  exit 1
fi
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
# (Beside $2 windows, four unless told.)
mapped_of() {
  local id mapped=0
  for id in $(xdotool search --all --pid "$1" --name '' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && mapped=$((mapped + 1))
  done
  echo "$mapped"
}
menu_open() { [ "$(mapped_of "$1")" -gt "${2:-4}" ]; }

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

# The bottom-to-top order of the windows named (among main, graph, video, statistics).
stack_order() {
  local id name order=""
  for id in $(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,/ /g'); do
    for name in "$@"; do [ "$((id))" = "${ids[$name]}" ] && order+="$name "; done
  done
  echo "$order"
}
stacked() { [ "$(stack_order "$@")" = "$* " ]; }

# Alt+F opens the menu, X is Exit; the program must end with status 0.
exit_program() {
  local windows
  windows=$(mapped_of "$program")
  xdotool windowactivate --sync "${ids[main]}" key --clearmodifiers alt+f
  if ! await menu_open "$program" "$windows"; then
    fail "$1: Alt+F opened no menu"
    exit 1
  fi
  xdotool key --clearmodifiers x
  if ! await sh -c "! kill -0 $program 2>/dev/null"; then
    fail "$1: File › Exit did not end the program"
    exit 1
  fi
  wait "$program"
  local status=$?
  [ "$status" -eq 0 ] || fail "$1: the program ended with exit code $status"
}

# Starts the program with the arguments given and waits for the windows named in $1.
start_program() {
  local wanted=$1 window
  shift
  "$bin" "$@" >"$work/$label.log" 2>&1 &
  program=$!
  pids+=("$program")
  declare -gA ids=()
  for window in $wanted; do
    if ! ids[$window]=$(await window_of "$program" "${titles[$window]}"); then
      fail "$label: the ${titles[$window]} window was never shown"
      cat "$work/$label.log"
      exit 1
    fi
  done
}

start_x 1600x1200 1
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
  if [ "$run" -gt 1 ]; then
    # The graph window behind the main window (the Statistics window shown too, which menu_open counts), then the video from the recent list: its load
    # brings the graph window to the front and the video window in front of it.
    xdotool windowactivate --sync "${ids[main]}"
    await sh -c "[ \"\$(stack_order main graph)\" = 'graph main ' ]" 2>/dev/null
    xdotool key --clearmodifiers alt+f
    await menu_open "$program" || fail "run $run: Alt+F opened no menu"
    xdotool key --clearmodifiers 1
    await stacked main graph video ||
      fail "run $run: after a load from the recent list the windows stack as: $(stack_order main graph video)"
  fi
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

# "LEFT TOP RIGHT BOTTOM" of the screen's work area, right and bottom exclusive.
work_area() {
  local x y w h
  # One area a desktop; the first is the one shown.
  read -r x y w h < <(xprop -root _NET_WORKAREA | sed 's/.*= //; s/,//g' | awk '{print $1, $2, $3, $4}')
  echo "$x $y $((x + w)) $((y + h))"
}
# Whether frame "$1" (LEFT TOP WIDTH HEIGHT) lies wholly inside the work area.
on_screen() {
  local l t w h al at ar ab
  read -r l t w h <<<"$1"
  read -r al at ar ab <<<"$(work_area)"
  [ "$l" -ge "$al" ] && [ "$t" -ge "$at" ] && [ $((l + w)) -le "$ar" ] && [ $((t + h)) -le "$ab" ]
}
inside_width() { xwininfo -id "$1" | awk '/^  Width:/ {print $2}'; }
# A store of its own for each of the cases below.
fresh_store() {
  export XDG_CONFIG_HOME="$work/config-$1"
  store="$XDG_CONFIG_HOME/Tamberlow/Brevantis.reg"
  label=$1
}

# A first run with an argument that fails: the error box waits until the window manager has
# placed the main window and is centred on its frame there.
fresh_store first-run-error
start_program main "$work/missing.pass"
if box=$(await window_of "$program" Error); then
  read -r ml mt mw mh <<<"$(frame_of "${ids[main]}")"
  read -r bl bt bw bh <<<"$(frame_of "$box")"
  dx=$(((2 * bl + bw) - (2 * ml + mw)))
  dy=$(((2 * bt + bh) - (2 * mt + mh)))
  # In doubled pixels: within 3 pixels (a dialog's frame may differ from the main window's,
  # which the box is sized for before its own is known).
  [ "${dx#-}" -le 6 ] && [ "${dy#-}" -le 6 ] ||
    fail "$label: the error box $bl $bt $bw $bh is not centred on the main window $ml $mt $mw $mh"
  xdotool windowactivate --sync "$box" key --clearmodifiers Return
  await sh -c "! xwininfo -id $box 2>/dev/null | grep -q IsViewable" || fail "$label: Enter did not close the box"
else
  fail "$label: no error box"
fi
exit_program "$label"

# A 1280 x 720 video on a 1600 x 900 screen: the window fitted to its picture is moved onto
# the screen, at the picture's own size (a border of the panel aside).
start_x 1600x900 1
fresh_store wide-1600x900
start_program "main video" "$work/wide.avi"
await sh -c "[ \$(xwininfo -id ${ids[video]} | awk '/^  Width:/ {print \$2}') -ge 1280 ]"
frame=$(frame_of "${ids[video]}")
await on_screen "$(frame_of "${ids[video]}")" || fail "$label: the video window's frame $frame reaches off $(work_area)"
[ "$(inside_width "${ids[video]}")" -ge 1280 ] || fail "$label: the picture was scaled down on a screen it fits"
exit_program "$label"
echo "$label: video $frame"

# A scale factor of 2 on a 2560 x 1600 screen: the windows stand in the same device pixels on
# every run (the main window from the second run on, the first being the window manager's
# choice), and the wide video's window is scaled down onto the screen.
start_x 2560x1600 2
fresh_store scale-2
declare -A first=()
for run in 1 2 3; do
  label="scale 2, run $run"
  start_program "main graph video" "$work/small.avi" /auto
  await stacked graph video
  sleep 0.5
  declare -A now=()
  for window in main graph video; do now[$window]=$(frame_of "${ids[$window]}"); done
  if [ "$run" -eq 1 ]; then
    for window in graph video; do first[$window]=${now[$window]}; done
  else
    [ "$run" -eq 2 ] && first[main]=${now[main]}
    for window in main graph video; do
      [ "${now[$window]}" = "${first[$window]}" ] ||
        fail "$label: the ${titles[$window]} window stands at ${now[$window]}, before at ${first[$window]}"
    done
  fi
  exit_program "$label"
  echo "$label: main ${now[main]}, graph ${now[graph]}, video ${now[video]}"
done
label="scale 2, wide video"
start_program "main video" "$work/wide.avi"
sleep 0.5
frame=$(frame_of "${ids[video]}")
on_screen "$frame" || fail "$label: the video window's frame $frame reaches off $(work_area)"
exit_program "$label"
echo "$label: video $frame"
stop_x

if [ "$failures" -ne 0 ]; then
  cat "$work"/run*.log
  echo "$failures failure(s)"
  exit 1
fi
echo "every window kept its outer frame over three runs, stacked as loaded and stayed on its screen"
