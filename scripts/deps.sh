#!/usr/bin/env bash
# Installs what the build, the tests and the desks need on Debian 12
# (poppler-utils: the printout tests read the printed PDF back as text;
# sqlcipher: the README's check of a data file is tested as written;
# libssl-dev: the data files' key derivation; libxcb1-dev: the start
# benchmark watches the desks' windows on its own X server).
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools
  libsqlcipher-dev libsodium-dev libpq-dev libssl-dev
  libbenchmark-dev libxcb1-dev
  fonts-noto-cjk qt6-translations-l10n
  xvfb xauth xdotool x11-utils
  postgresql-15
  poppler-utils sqlcipher
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
