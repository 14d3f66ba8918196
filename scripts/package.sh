#!/usr/bin/env bash
# Builds the Debian package: telvarionpc, telvarion-cli and telvarion-sim in /usr/bin, the menu
# entry with its icons and the CLI's man page. scripts/package.sh [build-dir]; prints the
# .deb's path last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-package}
"$top/scripts/setup.sh"
# Only what goes into the package is built: no tests, and no "all" before the install.
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTELVARION_TESTS=OFF \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" -j"$(nproc)" --target telvarionpc telvarion-cli telvarion-sim telv_package_files
rm -f "$dir"/telvarionpc_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/telvarionpc_*.deb)
dpkg-deb --field "$deb" Package Version Depends
echo "$deb"
