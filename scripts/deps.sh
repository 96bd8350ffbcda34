#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need,
# and only those that are missing. Safe to run again and again.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config
  # libraries
  libsqlite3-dev sqlite3 libicu-dev libplist-dev libssl-dev
  libcairo2-dev libpango1.0-dev libfontconfig-dev
  libsdl2-dev libturbojpeg0-dev nlohmann-json3-dev
  # time zone rules the dates read (/usr/share/zoneinfo)
  tzdata
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth
  # real clicks for the desktop host test
  xdotool
  # the desktop hand-off of mail and links
  xdg-utils
  # the fonts the application's font aliases resolve to
  fonts-dejavu-core fonts-liberation2 fonts-nanum fonts-nanum-extra
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
