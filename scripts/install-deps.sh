#!/usr/bin/env bash
# Installs every Debian package the program needs to build, run and be tested. Idempotent.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config
  # libraries
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite
  qt6-charts-dev qt6-datavisualization-dev qt6-webengine-dev
  libgl-dev libssh-dev libsqlite3-dev zlib1g-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libqhull-dev
  xvfb xauth openssh-server iproute2 util-linux sqlite3
  # the program itself driven under Xvfb by key presses (the map test)
  xdotool
  # the locale sources localedef builds the comma-decimal locale of the number-text test from
  locales
  # screenshots of the program under Xvfb (import -window root)
  imagemagick
  # fonts the plots and tests pin
  fonts-liberation2 fontconfig
  # Qt's offscreen/xcb platform plugins
  qt6-qpa-plugins
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
# Installing a server package (openssh-server, for the simulated instrument) must never start that
# service on this machine: while apt runs, a policy-rc.d refuses every service start.
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d
  chmod 755 /usr/sbin/policy-rc.d
  trap 'rm -f /usr/sbin/policy-rc.d' EXIT
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
