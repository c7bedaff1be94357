#!/usr/bin/env bash
# Installs what is needed, builds the program (Release) and starts it.
#   ./run.sh           the program with your own folders
#   ./run.sh --demo    the program in a fresh demo folder with generated surveys
# Started through sudo (SUDO_USER set), it installs and builds as root but starts the program as the
# user who called sudo, with that user's home, folders and display: the map view's web engine does
# not run for root. KX_RUN_DRY_RUN=1 installs, builds and changes nothing: it prints each command it
# would run ("run: ..."), the program's start last.
set -euo pipefail
cd "$(dirname "$0")"

dry_run="${KX_RUN_DRY_RUN:-}"
build_dir=build/release
program="$build_dir/app/brontavane-kx-toolbox"
make_demo="$build_dir/tools/kx-make-demo"

# Runs a command, or only prints it in a dry run.
run() {
  if [ -n "$dry_run" ]; then
    printf 'run:'
    printf ' %q' "$@"
    printf '\n'
  else
    "$@"
  fi
}

# The user the program runs as: the caller of sudo when root was reached through it.
run_user=""
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] && id -u "$SUDO_USER" >/dev/null 2>&1; then
  run_user="$SUDO_USER"
  # The program lives in this checkout: the user must be able to reach it.
  if ! runuser -u "$run_user" -- test -x "$PWD" 2>/dev/null; then
    echo "run.sh: $run_user cannot reach $PWD, so the program starts as root (the map view then stays empty)." >&2
    echo "run.sh: put the checkout where $run_user can read it to start the program as $run_user." >&2
    run_user=""
  fi
fi

# The command prefix that runs something as run_user with that user's own environment: home,
# runtime folder, session bus and display (an X authority file only when the user can read it).
as_user=()
if [ -n "$run_user" ]; then
  user_home="$(getent passwd "$run_user" | cut -d: -f6)"
  user_uid="$(id -u "$run_user")"
  user_env=(HOME="$user_home" USER="$run_user" LOGNAME="$run_user" PATH=/usr/local/bin:/usr/bin:/bin
            LANG="${LANG:-C.UTF-8}")
  runtime="/run/user/$user_uid"
  if [ -d "$runtime" ]; then
    user_env+=(XDG_RUNTIME_DIR="$runtime")
    [ -S "$runtime/bus" ] && user_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")
  fi
  for name in DISPLAY WAYLAND_DISPLAY; do
    [ -n "${!name:-}" ] && user_env+=("$name=${!name}")
  done
  if [ -n "${XAUTHORITY:-}" ] && runuser -u "$run_user" -- test -r "$XAUTHORITY" 2>/dev/null; then
    user_env+=(XAUTHORITY="$XAUTHORITY")
  fi
  as_user=(runuser -u "$run_user" -- env -i "${user_env[@]}")
fi

run ./scripts/install-deps.sh
run cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF
run cmake --build "$build_dir" --parallel "$(nproc)"

program_env=()
if [ "${1:-}" = "--demo" ]; then
  # Every folder of the program in a fresh folder, with a project group of generated surveys; made
  # by the user the program runs as, who then owns it.
  shift
  if [ -n "$dry_run" ]; then
    demo_home="${TMPDIR:-/tmp}/brontavane-kx-demo.DRYRUN"
  else
    demo_home="$("${as_user[@]}" mktemp -d "${TMPDIR:-/tmp}/brontavane-kx-demo.XXXXXX")"
  fi
  if [ -n "$dry_run" ]; then
    run "${as_user[@]}" "$make_demo" "$demo_home"
  else
    "${as_user[@]}" "$make_demo" "$demo_home" >/dev/null
  fi
  echo "Demo folder: $demo_home (delete it when done)"
  program_env=(KX_HOME="$demo_home")
else
  # The shared documents folder of all users (see README); made group-writable for the group of
  # the user the program runs as.
  shared="${KX_SHARED_DOCUMENTS:-/var/lib/brontavane-kx}"
  if [ ! -d "$shared" ] && [ "$(id -u)" -eq 0 ]; then
    run mkdir -p "$shared"
    [ -n "$run_user" ] && run chgrp "$(id -g "$run_user")" "$shared"
    run chmod 2775 "$shared"
  fi
  for name in KX_HOME KX_SHARED_DOCUMENTS; do
    [ -n "${!name:-}" ] && program_env+=("$name=${!name}")
  done
fi

if [ -n "$run_user" ]; then
  run exec "${as_user[@]}" "${program_env[@]}" "$program" "$@"
else
  # As before: this environment, with the demo's KX_HOME (and no other shared folder) when asked.
  if [ -n "${demo_home:-}" ]; then
    export KX_HOME="$demo_home"
    unset KX_SHARED_DOCUMENTS
  fi
  run exec "$program" "$@"
fi
