#!/usr/bin/env bash
# Opens the program's OpenGL views the way a user does: the program binary itself, started as an
# ordinary user (nobody, when the test runs as root) with the web browser's default settings
# (sandbox and GPU as they come), under a real X server, driven through the explorer by key presses
# and the menu by clicks. The 3-D contact test (towers) of the grid task and the map of the first
# task are opened in both orders, with Window > Close all after each pair: after every step the
# program must still run and its main window must not be black. A page that cannot load for want
# of internet is fine.
#   MapAsUserTest.sh <program> <demo maker>
set -uo pipefail

program="$1"
make_demo="$2"
for tool in Xvfb xdotool runuser import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/install-deps.sh installs it)"; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/kxtest-map.XXXXXX")"
session=""
xvfb_pid=""
# Every process below a process, its children's children included.
descendants() {
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}
cleanup() {
  if [ -n "$session" ]; then
    kill -KILL $(descendants "$session") "$session" 2>/dev/null
  fi
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# Root runs the program as nobody, as a user logged in at the desktop would be; anyone else is
# already such a user.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  id -u nobody >/dev/null 2>&1 || { echo "FAIL: the test runs the program as the user nobody, who does not exist"; exit 1; }
  chown nobody "$work"
  as_user=(runuser -u nobody --)
fi
run_as_user() { "${as_user[@]}" "$@"; }

# The user must reach the program, the browser library beside it and the demo maker; a checkout in
# a private folder gets a copy of them.
if ! run_as_user test -x "$program" || ! run_as_user test -x "$make_demo"; then
  mkdir "$work/bin"
  cp "$program" "$(dirname "$program")/kx_map_webengine.so" "$make_demo" "$work/bin/"
  chmod -R a+rX "$work/bin"
  program="$work/bin/$(basename "$program")"
  make_demo="$work/bin/$(basename "$make_demo")"
fi

run_as_user mkdir -m 700 "$work/home" "$work/runtime"
run_as_user "$make_demo" "$work/demo" >/dev/null || { echo "FAIL: the demo could not be made"; exit 1; }

# A display of our own; Xvfb names the free display it took.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"

# The user's own environment, nothing of the test's but the sanitizer's settings for the web engine.
user_env=(HOME="$work/home" USER="$(run_as_user id -un)" LOGNAME="$(run_as_user id -un)" PATH=/usr/bin:/bin
          LANG=C.UTF-8 DISPLAY="$DISPLAY" XDG_RUNTIME_DIR="$work/runtime" KX_HOME="$work/demo")
[ -n "${ASAN_OPTIONS:-}" ] && user_env+=(ASAN_OPTIONS="$ASAN_OPTIONS")
setsid "${as_user[@]}" env -i "${user_env[@]}" "$program" >"$work/program.log" 2>&1 &
session=$!

fail() {
  echo "FAIL: $1"
  echo "--- program output:"
  tail -n 40 "$work/program.log"
  exit 1
}
# The program's own process, below the user switch.
program_pid=""
for _ in $(seq 100); do
  program_pid="$(pgrep -s "$session" -f "^$program" | head -n 1)"
  [ -n "$program_pid" ] && break
  sleep 0.1
done
[ -n "$program_pid" ] || fail "the program did not start"
alive() { kill -0 "$program_pid" 2>/dev/null; }

# The main window (a start of the sanitizer build takes a while).
window=""
for _ in $(seq 600); do
  window="$(xdotool search --onlyvisible --name '^Brontavane KX Toolbox$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] && break
  alive || fail "the program ended before its window showed"
  sleep 0.1
done
[ -n "$window" ] || fail "the main window did not show"
sleep 1

# The main window's X window: Qt makes it anew when the window starts to compose with OpenGL.
find_window() {
  window="$(xdotool search --onlyvisible --name '^Brontavane KX Toolbox$' 2>/dev/null | head -n 1)"
  [ -n "$window" ] || fail "the main window is gone"
}
# The main window's mean brightness (0 black .. 1 white) as the X server shows it.
brightness() {
  find_window
  local geometry
  geometry="$(xdotool getwindowgeometry "$window" | awk '/Position/ { split($2, p, ",") } /Geometry/ { print $2 "+" p[1] "+" p[2] }')"
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop "$geometry" +repage -colorspace Gray -format "%[fx:mean]" info:
}
# After each step: the program runs and its window is not black (a working window is mostly light).
check() {
  sleep 2
  alive || fail "the program ended: $1"
  local mean
  mean="$(brightness)"
  awk -v m="$mean" 'BEGIN { exit !(m > 0.3) }' || fail "the main window is black ($mean): $1"
  echo "ok ($mean): $1"
}

keys() { xdotool key --delay 150 "$@"; sleep 0.5; }
# Opens the menu command `command` (its place in the task menu) of the task whose label starts
# with `task`: a click into the explorer's empty part, the label typed, the menu key.
task_command() {
  local task="$1" command="$2" n
  find_window
  xdotool mousemove --window "$window" 100 500 click 1
  sleep 0.5
  xdotool type --delay 100 "$task"
  sleep 0.5
  keys Menu
  for n in $(seq "$command"); do keys Down; done
  keys Return
}
towers() { task_command "4)" 2; sleep 3; }
map_view() { task_command "1)" 3; }
# The first tab's view floats (the tab menu's last item, "Popup tab") and docks again (its window's
# "Dock" button, at the window's top right).
float_and_dock_first_tab() {
  local floating
  find_window
  xdotool mousemove --window "$window" 330 30 click 3
  sleep 0.7
  keys Up
  keys Return
  sleep 2
  floating="$(xdotool search --onlyvisible --name 'Riverside Task' 2>/dev/null | head -n 1)"
  [ -n "$floating" ] || fail "the view did not float"
  check "the first tab's view floats"
  eval "$(xdotool getwindowgeometry --shell "$floating")"
  xdotool mousemove --window "$floating" $((WIDTH - 40)) 14 click 1
}
# Window > Close all: the menu's last item.
close_all() {
  find_window
  xdotool mousemove --window "$window" 112 8 click 1
  sleep 0.7
  keys Up
  keys Return
}

# The explorer has the focus: find the demo group by typing, open it and its first project.
xdotool windowfocus --sync "$window"
xdotool type --delay 150 "Demo"
keys Right Down Right
check "the demo's first project opened"

# The towers first, then the map beside them.
towers
check "the 3-D contact test opened"
map_view

# The web engine starts its helper processes below the program; then the page loads.
browser_started=""
for _ in $(seq 600); do
  alive || fail "the program ended when the map view opened"
  if descendants "$program_pid" | xargs -r ps -o args= -p 2>/dev/null | grep -q QtWebEngineProcess; then
    browser_started=1
    break
  fi
  sleep 0.1
done
[ -n "$browser_started" ] || fail "no map view's web browser started"
# Long enough for the page to load or fail and the first frames to be drawn.
sleep 8
check "the map opened beside the 3-D contact test"
grep -q kx_map_webengine "/proc/$program_pid/maps" || fail "the browser library was not loaded"
grep -q "could not be opened" "$work/program.log" && fail "the map view refused to open"
close_all
check "Window > Close all after the towers and the map"

# The other order, in the same window.
map_view
sleep 5
check "the map opened again"
towers
check "the 3-D contact test opened beside the map"
float_and_dock_first_tab
check "the map docked again beside the 3-D contact test"
close_all
check "Window > Close all after the map and the towers"

echo "the OpenGL views opened in both orders as $(run_as_user id -un) and the program lives"
exit 0
