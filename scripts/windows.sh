#!/usr/bin/env bash
# The Windows build from this tree (mingw-w64, no Qt), its headless tests under Wine, and the
# tool end to end against telvarion-sim on a pseudo-terminal made COM5 in the Wine prefix.
#   scripts/windows.sh [STEP...]    steps: setup build test e2e (default: all of them)
# WIN_BUILD (default build-win) is the build directory; the Wine prefix is made inside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
win=${WIN_BUILD:-$top/build-win}
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(setup build test e2e)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
jobs=$(nproc)
headless_tests="test_platform test_win32 test_ui test_link test_sim test_caster test_app
  test_session test_settings test_update test_cli"

step_setup() {
  local packages=(cmake make g++-mingw-w64-x86-64 googletest wine64 xvfb nsis)
  local missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}

step_build() {
  cmake -S "$top" -B "$win" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  # shellcheck disable=SC2086
  cmake --build "$win" -j"$jobs" --target telvarion-cli $headless_tests
}

# One prefix for all the runs, and one wineserver kept up while they last.
wine_up() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "-- wineboot"
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p 120
}

step_test() {
  wine_up
  local failed=() t log
  for t in $headless_tests; do
    log=$win/tests/$t.log
    if timeout 900 wine "$win/tests/$t.exe" --gtest_brief=1 >"$log" 2>&1; then
      echo "$t: $(grep -E '^\[  PASSED  \]' "$log" | tail -n1)"
    else
      failed+=("$t")
      echo "$t: FAILED"
      grep -E -A12 'Failure|^\[  FAILED  \]' "$log" | head -n 60 || tail -n 30 "$log"
    fi
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed under Wine: ${failed[*]}"
    return 1
  fi
}

# Runs a command, fails when its output lacks a text.
expect() {
  local want=$1 out=$2
  if ! grep -qF -- "$want" <<<"$out"; then
    echo "expected \"$want\" in:"
    echo "$out"
    return 1
  fi
}

step_e2e() {
  wine_up
  local sim=$top/build/telvarion-sim
  [ -x "$sim" ] || TARGETS=telvarion-sim scripts/build.sh "$top/build"
  local dir
  dir=$(mktemp -d /tmp/telvarion-win-e2e-XXXXXX)
  cp scripts/demo-ntripcfg.txt "$dir/ntripcfg.txt"
  echo 0 >"$dir/telvarion.cfg"
  local windir="Z:${dir//\//\\}"
  "$sim" --state scripts/demo-modem.state --set baud=57600 --dir "$WINEPREFIX/dosdevices" \
    --com 5 >"$dir/sim.out" 2>"$dir/sim.err" &
  local simpid=$!
  trap 'kill $simpid 2>/dev/null; wait $simpid 2>/dev/null; rm -rf "$dir"' RETURN
  for _ in $(seq 100); do grep -q '^ready' "$dir/sim.out" && break; sleep 0.1; done
  grep -q '^ready' "$dir/sim.out" || { echo "telvarion-sim did not start"; cat "$dir/sim.err"; return 1; }
  local cli="$win/telvarion-cli.exe" out
  out=$(wine "$cli" --dir "$windir" ports 2>&1)
  echo "$out"
  expect "COM5" "$out"
  out=$(wine "$cli" --dir "$windir" --port COM5 detect 2>&1)
  echo "$out"
  expect "Modem found at 57600 baud (index 3)." "$out"
  out=$(wine "$cli" --dir "$windir" --port COM5 status 2>&1)
  echo "$out"
  expect "Role:             client (rover)" "$out"
  expect "Speed:            57600 baud" "$out"
  out=$(wine "$cli" --dir "$windir" --port COM5 mountpoints 2>&1)
  echo "$out" | head -n 5
  echo "... $(wc -l <<<"$out") lines"
  expect "AGCMRP                AGCMRP                CMR+" "$out"
  echo "end to end under Wine: ok"
}

for s in "${steps[@]}"; do
  echo "== windows: $s"
  start=$(date +%s)
  "step_$s"
  echo "-- $s took $(($(date +%s) - start)) s"
done
