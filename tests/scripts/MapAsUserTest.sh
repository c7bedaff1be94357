#!/usr/bin/env bash
# Opens a map view the way a user does: the program binary itself, started as an ordinary user
# (nobody, when the test runs as root) with the web browser's default settings (sandbox and GPU as
# they come), under a real X server, driven through the explorer by key presses: Demo surveys >
# A) Riverside > 1) Line 1 IP > context menu > "Show on map". The program must still be running
# with the browser's processes started. A page that cannot load for want of internet is fine.
#   MapAsUserTest.sh <program> <demo maker>
set -uo pipefail

program="$1"
make_demo="$2"
for tool in Xvfb xdotool runuser; do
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

# The explorer has the focus: find the demo group by typing, open the first project, its first
# task, the task's menu by the menu key, and its third command.
keys() { xdotool key --delay 150 "$@"; sleep 0.5; }
xdotool windowfocus --sync "$window"
xdotool type --delay 150 "Demo"
keys Right Down Right Down
keys Menu
keys Down Down Down
keys Return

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
alive || fail "the program ended while the map view loaded"
grep -q kx_map_webengine "/proc/$program_pid/maps" || fail "the browser library was not loaded"
grep -q "could not be opened" "$work/program.log" && fail "the map view refused to open"

echo "the map view opened as $(run_as_user id -un) and the program lives"
exit 0
