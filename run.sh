#!/usr/bin/env bash
# Installs what is needed, builds the program (Release) and starts it.
#   ./run.sh           the program with your own folders
#   ./run.sh --demo    the program in a fresh demo folder with generated surveys
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build_dir=build/release
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$(nproc)"

if [ "${1:-}" = "--demo" ]; then
  # Every folder of the program in a fresh folder, with a project group of generated surveys.
  shift
  demo_home="$(mktemp -d "${TMPDIR:-/tmp}/brontavane-kx-demo.XXXXXX")"
  "$build_dir/tools/kx-make-demo" "$demo_home" >/dev/null
  echo "Demo folder: $demo_home (delete it when done)"
  export KX_HOME="$demo_home"
  unset KX_SHARED_DOCUMENTS
else
  # The shared documents folder of all users (see README).
  shared="${KX_SHARED_DOCUMENTS:-/var/lib/brontavane-kx}"
  if [ ! -d "$shared" ] && [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$shared" && chmod 2775 "$shared"
  fi
fi

exec "$build_dir/app/brontavane-kx-toolbox" "$@"
