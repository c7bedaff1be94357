#!/usr/bin/env bash
# Checks what ./run.sh would do, through KX_RUN_DRY_RUN: whom it starts the program as, with which
# environment, and where the demo folder is made. Needs root (as ./run.sh through sudo) and the
# system user "nobody"; otherwise it is skipped.
set -uo pipefail

script="$1"
if [ "$(id -u)" -ne 0 ] || ! id -u nobody >/dev/null 2>&1; then
  echo "skipped: needs root and the user nobody"
  exit 0
fi

# A copy of the script in a folder of our own, so that its reachability can be changed.
work="$(mktemp -d "${TMPDIR:-/tmp}/kxtest-run.XXXXXX")"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/checkout"
cp "$script" "$work/checkout/run.sh"
chmod 755 "$work/checkout" "$work/checkout/run.sh"
touch "$work/readable-xauth" "$work/private-xauth"
chmod 644 "$work/readable-xauth"
chmod 600 "$work/private-xauth"

failures=0
fail() {
  echo "FAIL: $1"
  echo "--- output:"
  echo "$output"
  failures=$((failures + 1))
}
# dry <env assignments...> -- <arguments of run.sh>: its output and error output in $output.
dry() {
  local vars=()
  while [ "$1" != -- ]; do vars+=("$1"); shift; done
  shift
  output="$(env -i PATH="$PATH" KX_RUN_DRY_RUN=1 "${vars[@]}" bash "$work/checkout/run.sh" "$@" 2>&1)"
}
last_line() { printf '%s\n' "$output" | tail -n 1; }

# Root without sudo: the program starts directly, as before.
dry -- 
[ "$(last_line)" = "run: exec build/release/app/brontavane-kx-toolbox" ] || fail "root without sudo starts the program itself"

# sudo by root itself: the same.
dry SUDO_USER=root --
[ "$(last_line)" = "run: exec build/release/app/brontavane-kx-toolbox" ] || fail "sudo by root starts the program itself"

# Through sudo: installed and built as root, started as the caller with the caller's home and display.
dry SUDO_USER=nobody DISPLAY=:7 XAUTHORITY="$work/readable-xauth" -- --some-argument
line="$(last_line)"
case "$line" in
  "run: exec runuser -u nobody -- env -i HOME=/nonexistent USER=nobody LOGNAME=nobody "*) ;;
  *) fail "through sudo the program starts as the caller" ;;
esac
for want in "DISPLAY=:7" "XAUTHORITY=$work/readable-xauth" " build/release/app/brontavane-kx-toolbox --some-argument"; do
  [[ "$line" == *"$want"* ]] || fail "the caller's start carries $want"
done
[[ "$line" != *KX_HOME* ]] || fail "without --demo no KX_HOME is set"
printf '%s\n' "$output" | grep -qx "run: ./scripts/install-deps.sh" || fail "the packages are installed (as root)"
printf '%s\n' "$output" | grep -q "^run: cmake --build build/release" || fail "the program is built (as root)"
printf '%s\n' "$output" | grep -q "^run: runuser.*cmake" && fail "the build runs as root, not as the caller"

# An X authority file the caller cannot read is not handed on.
dry SUDO_USER=nobody DISPLAY=:7 XAUTHORITY="$work/private-xauth" --
[[ "$(last_line)" != *XAUTHORITY* ]] || fail "an unreadable X authority file is not passed"

# The demo folder is made, filled and used by the caller.
dry SUDO_USER=nobody DISPLAY=:7 -- --demo
printf '%s\n' "$output" | grep -q "^run: runuser -u nobody -- env -i .* build/release/tools/kx-make-demo " ||
  fail "the demo folder is filled by the caller"
[[ "$(last_line)" == "run: exec runuser -u nobody -- "*" KX_HOME="*brontavane-kx-demo*" build/release/app/brontavane-kx-toolbox" ]] ||
  fail "the demo starts as the caller in the demo folder"

# The shared folder the script makes belongs to the caller's group.
dry SUDO_USER=nobody KX_SHARED_DOCUMENTS="$work/shared" --
printf '%s\n' "$output" | grep -qx "run: chgrp $(id -g nobody) $work/shared" || fail "the shared folder gets the caller's group"
[[ "$(last_line)" == *"KX_SHARED_DOCUMENTS=$work/shared build/release/app/brontavane-kx-toolbox" ]] ||
  fail "the caller's start keeps KX_SHARED_DOCUMENTS"
[ ! -e "$work/shared" ] || fail "a dry run makes nothing"

# A checkout the caller cannot reach: started as root, with a word why.
chmod 700 "$work"
dry SUDO_USER=nobody DISPLAY=:7 --
[ "$(last_line)" = "run: exec build/release/app/brontavane-kx-toolbox" ] || fail "an unreachable checkout starts as root"
printf '%s\n' "$output" | grep -q "nobody cannot reach" || fail "an unreachable checkout is explained"
chmod 755 "$work"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
