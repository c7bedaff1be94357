#!/usr/bin/env bash
# Opens the program's OpenGL views the way a user does: the program binary itself, started as an
# ordinary user (nobody, when the test runs as root) with the web browser's default settings
# (sandbox and GPU as they come), under a real X server, driven through the explorer by key presses
# and the menu by clicks. The 3-D contact test (towers) of the grid task and the map of the first
# task are opened in both orders, with Window > Close all after each pair: after every step the
# program must still run and its main window must not be black. A page that cannot load for want
# of internet is fine. Every wait is for a condition (the window shown, its picture changed and
# settled), with bounds generous enough for a loaded machine and a sanitizer build, never a fixed
# pause.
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
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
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
# How long one step may take to show and settle: a sanitizer build on a loaded machine (load 30)
# takes many times what it takes alone.
step_bound=180
# Runs `condition` (a command) until it holds, at most `seconds`; false when it never did. The
# program must live meanwhile, once it has started.
wait_for() {
  local seconds="$1" deadline
  shift
  deadline=$((SECONDS + seconds))
  until "$@"; do
    [ -n "${program_pid:-}" ] && ! alive && fail "the program ended while the test waited for: $*"
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# The program's own process, below the user switch.
program_pid=""
find_program() {
  program_pid="$(pgrep -s "$session" -f "^$program" | head -n 1)"
  [ -n "$program_pid" ]
}
wait_for 60 find_program || fail "the program did not start"
alive() { kill -0 "$program_pid" 2>/dev/null; }

# The main window's X window: Qt makes it anew when the window starts to compose with OpenGL.
window=""
main_window_shown() {
  window="$(xdotool search --onlyvisible --name '^Brontavane KX Toolbox$' 2>/dev/null | head -n 1)"
  [ -n "$window" ]
}
find_window() {
  wait_for 30 main_window_shown || fail "the main window is gone"
}
# The main window as the X server shows it: `picture` (a checksum of its pixels) and `mean` (its
# mean brightness, 0 black .. 1 white).
picture=""
mean=""
look() {
  local geometry
  find_window
  geometry="$(xdotool getwindowgeometry "$window" | awk '/Position/ { split($2, p, ",") } /Geometry/ { print $2 "+" p[1] "+" p[2] }')"
  rm -f "$work/window.png"
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop "$geometry" +repage "$work/window.png" 2>/dev/null
  picture="$(convert "$work/window.png" -format "%#" info: 2>/dev/null)"
  mean="$(convert "$work/window.png" -colorspace Gray -format "%[fx:mean]" info: 2>/dev/null)"
}
# A working window is mostly light.
light() { awk -v m="$mean" 'BEGIN { exit !(m > 0.3) }'; }
changed_from() { look; [ -n "$picture" ] && [ "$picture" != "$1" ]; }
# One look a second after the last: true once `times` looks in a row showed the picture before
# them, light. settle_from_now starts the count.
settle_previous=""
settle_same=0
settle_from_now() { settle_previous=""; settle_same=0; }
settled_light() {
  look
  if [ -n "$picture" ] && [ "$picture" = "$settle_previous" ] && light; then
    settle_same=$((settle_same + 1))
  else
    settle_same=0
  fi
  settle_previous="$picture"
  [ "$settle_same" -ge "$1" ] && return 0
  sleep 1
  return 1
}

# The main window (a start of the sanitizer build takes a while), then its first painting.
wait_for 300 main_window_shown || fail "the main window did not show"
settle_from_now
wait_for "$step_bound" settled_light 1 || fail "the main window is black ($mean) after it showed"

# Each step: what the window showed before it, the step, then: the window changes (the step was
# taken), and its picture settles light; the program runs throughout. A window that stays black
# (or whose picture keeps changing while it is black) fails the step. `settle`: how many looks a
# second apart must agree.
before=""
begin_step() { look; before="$picture"; }
check() {
  local what="$1" settle="${2:-1}"
  wait_for "$step_bound" changed_from "$before" || fail "the window did not change: $what"
  settle_from_now
  # A picture that never settles is judged by its last look.
  wait_for "$step_bound" settled_light "$settle" || light || fail "the main window is black ($mean): $what"
  alive || fail "the program ended: $what"
  echo "ok ($mean): $what"
}

# Key presses reach the focused window in order: a menu that a key opens takes the keys after it.
keys() { xdotool key --delay 50 "$@"; }
# Opens the menu command `command` (its place in the task menu) of the task whose label starts
# with `task`: a click into the explorer's empty part, the label typed, the menu key. The label's
# letters go at once, well inside the explorer's type-ahead interval however slow the machine.
task_command() {
  local task="$1" command="$2" n
  find_window
  xdotool mousemove --window "$window" 100 500 click 1
  xdotool type --delay 0 "$task"
  keys Menu
  for n in $(seq "$command"); do keys Down; done
  keys Return
}
towers() { task_command "4)" 2; }
map_view() { task_command "1)" 3; }
# The web engine starts its helper processes below the program.
browser_running() { descendants "$program_pid" | xargs -r ps -o args= -p 2>/dev/null | grep -q QtWebEngineProcess; }
# The first tab's view floats (the tab menu's last item, "Popup tab") and docks again (its window's
# "Dock" button, at the window's top right).
floating=""
view_floats() {
  floating="$(xdotool search --onlyvisible --name 'Riverside Task' 2>/dev/null | head -n 1)"
  [ -n "$floating" ]
}
view_docked() { ! view_floats; }
float_and_dock_first_tab() {
  begin_step
  xdotool mousemove --window "$window" 330 30 click 3
  keys Up Return
  wait_for "$step_bound" view_floats || fail "the view did not float"
  check "the first tab's view floats"
  begin_step
  eval "$(xdotool getwindowgeometry --shell "$floating")"
  xdotool mousemove --window "$floating" $((WIDTH - 40)) 14 click 1
  wait_for "$step_bound" view_docked || fail "the floating view did not dock again"
}
# Window > Close all: the menu's last item.
close_all() {
  find_window
  xdotool mousemove --window "$window" 112 8 click 1
  keys Up Return
}

# The explorer has the focus: find the demo group by typing, open it and its first project.
begin_step
xdotool windowfocus --sync "$window"
xdotool type --delay 0 "Demo"
keys Right Down Right
check "the demo's first project opened"

# The towers first, then the map beside them.
begin_step
towers
check "the 3-D contact test opened"
begin_step
map_view
wait_for "$step_bound" browser_running || fail "no map view's web browser started"
# The page loads or fails (no internet) and the browser draws its first frames: the picture stays
# the same for a few seconds.
check "the map opened beside the 3-D contact test" 3
grep -q kx_map_webengine "/proc/$program_pid/maps" || fail "the browser library was not loaded"
grep -q "could not be opened" "$work/program.log" && fail "the map view refused to open"
begin_step
close_all
check "Window > Close all after the towers and the map"

# The other order, in the same window.
begin_step
map_view
check "the map opened again" 3
begin_step
towers
check "the 3-D contact test opened beside the map"
float_and_dock_first_tab
check "the map docked again beside the 3-D contact test" 3
begin_step
close_all
check "Window > Close all after the map and the towers"

echo "the OpenGL views opened in both orders as $(run_as_user id -un) and the program lives"
exit 0
