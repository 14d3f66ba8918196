#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the package need, only those missing.
set -euo pipefail

packages=(cmake make g++ pkg-config qt6-base-dev libqt6svg6-dev libgtest-dev libgmock-dev
          clang libclang-rt-14-dev fonts-dejavu-core
          librsvg2-bin dpkg-dev file)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
