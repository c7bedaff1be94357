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

# The shared documents folder of all users (see README).
shared="${KX_SHARED_DOCUMENTS:-/var/lib/brontavane-kx}"
if [ ! -d "$shared" ] && [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$shared" && chmod 2775 "$shared"
fi

exec "$build_dir/app/brontavane-kx-toolbox" "$@"
