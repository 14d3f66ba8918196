#!/usr/bin/env bash
# The Windows build from this tree (mingw-w64, no Qt), its headless tests under Wine, and the
# tool end to end against telvarion-sim on a pseudo-terminal made COM5 in the Wine prefix.
#   scripts/windows.sh [STEP...]    steps: setup build test e2e bench gui installer (default: all)
# WIN_BUILD (default build-win) is the build directory; the Wine prefix is made inside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
win=${WIN_BUILD:-$top/build-win}
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(setup build test e2e bench gui installer)
export WINEPREFIX=$win/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
jobs=$(nproc)
headless_tests="test_platform test_win32 test_ui test_link test_sim test_caster test_app
  test_session test_settings test_update test_cli"

step_setup() {
  local packages=(cmake make python3 g++-mingw-w64-x86-64 googletest wine64 xvfb x11-apps
                  librsvg2-bin nsis)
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
  cmake --build "$win" -j"$jobs" --target telvarion-cli telvarion-bench telvarionpc telvarionpc-flow \
    $headless_tests
}

# One prefix for all the runs, and one wineserver kept up while they last.
wine_up() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "-- wineboot"
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p 120 >/dev/null 2>&1 || true
}

# One virtual display for the steps that need one, up until the script ends; sets display.
# A free display number, chosen by Xvfb itself (others may run their own).
display=""
xvfb=""
need_display() {
  [ -n "$display" ] && return 0
  mkdir -p "$win"
  Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp >"$win/display" 2>"$win/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do [ -s "$win/display" ] && break; sleep 0.1; done
  display=":$(head -n1 "$win/display")"
  [ "$display" != ":" ] || { display=""; echo "Xvfb did not start"; cat "$win/xvfb.log"; return 1; }
}

step_test() {
  wine_up
  local failed=() t log
  # Windows always has a display: the device watch's window needs one under Wine too.
  need_display || return 1
  for t in $headless_tests; do
    log=$win/tests/$t.log
    if DISPLAY=$display timeout 900 wine "$win/tests/$t.exe" --gtest_brief=1 >"$log" 2>&1; then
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

e2e_checks() {
  local windir="Z:${simdir//\//\\}"
  local cli="$win/telvarion-cli.exe" out
  # Through a file, not a pipe: Wine's service processes a call starts keep a pipe open.
  cli() { wine "$cli" --dir "$windir" "$@" >"$simdir/cli.out" 2>&1; tr -d '\r' <"$simdir/cli.out"; }
  out=$(cli ports)
  echo "$out"
  expect "COM5" "$out" || return 1
  # A program folder whose name the ANSI code page's argv could not carry.
  local named="$simdir/José Łódź"
  mkdir -p "$named" && cp "$simdir/ntripcfg.txt" "$named/"
  wine "$cli" --dir "Z:${named//\//\\}" casters >"$simdir/cli.out" 2>&1
  out=$(tr -d '\r' <"$simdir/cli.out")
  echo "$out"
  expect "Demo caster" "$out" || return 1
  out=$(cli --port COM5 detect)
  echo "$out"
  expect "Modem found at 57600 baud (index 3)." "$out" || return 1
  out=$(cli --port COM5 status)
  echo "$out"
  expect "Role:             client (rover)" "$out" || return 1
  expect "Speed:            57600 baud" "$out" || return 1
  out=$(cli --port COM5 mountpoints)
  echo "$out" | head -n 5
  echo "... $(wc -l <<<"$out") lines"
  expect "AGCMRP                AGCMRP                CMR+" "$out" || return 1
  echo "end to end under Wine: ok"
}

step_e2e() {
  wine_up
  start_sim
  local status=0
  e2e_checks || status=1
  stop_sim
  return $status
}

# Starts telvarion-sim as COM5 of the Wine prefix, with the demo modem at 57600 unless given
# other arguments; its standard error goes to $simdir/sim.err. Sets simpid and simdir.
start_sim() {
  local sim=$top/build/telvarion-sim
  local args=("$@")
  [ ${#args[@]} -eq 0 ] && args=(--state scripts/demo-modem.state --set baud=57600)
  [ -x "$sim" ] || TARGETS=telvarion-sim scripts/build.sh "$top/build"
  simdir=$(mktemp -d /tmp/telvarion-win-e2e-XXXXXX)
  cp scripts/demo-ntripcfg.txt "$simdir/ntripcfg.txt"
  echo 0 >"$simdir/telvarion.cfg"
  "$sim" "${args[@]}" --dir "$WINEPREFIX/dosdevices" \
    --com 5 >"$simdir/sim.out" 2>"$simdir/sim.err" &
  simpid=$!
  for _ in $(seq 100); do grep -q '^ready' "$simdir/sim.out" && break; sleep 0.1; done
  grep -q '^ready' "$simdir/sim.out" || { echo "telvarion-sim did not start"; cat "$simdir/sim.err"; return 1; }
}

stop_sim() {
  kill "$simpid" 2>/dev/null || true
  wait "$simpid" 2>/dev/null || true
  rm -rf "$simdir"
}

# connect_vs_floor of the Windows build over COM5. The modem is the one the bench's program
# directory expects (bench/SessionRig.cpp), at the e2e step's 57600 (speed index 3); its
# verbose log gives the bytes it said, which the floor counts. Fails only on a broken
# measurement (over 3), not on missing the 1.15 target.
step_bench() {
  wine_up
  start_sim --set baud=57600 --set role=CLIENT --set gps_source=TRIMBLE \
    --set srv_address=caster.bench.example --set srv_port=2101 --set srv_mountpoint=SIM00001 \
    --set srv_user=surveyor --set srv_password=secret --set caster=caster.bench.example:2101 \
    --verbose
  local log="Z:${simdir//\//\\}\\sim.err" out status=0 figure
  # Into a file, not a pipe: Wine's service processes started by this call keep a pipe open.
  wine "$win/telvarion-bench.exe" --attach COM5 --sim-log "$log" --connect-speed 3 \
    --only connect_vs_floor --repeat 5 --verbose >"$simdir/bench.out" 2>&1 || status=1
  out=$(tr -d '\r' <"$simdir/bench.out")
  echo "$out"
  figure=$(sed -n 's/^connect_vs_floor //p' <<<"$out")
  if [ $status -ne 0 ] || [ -z "$figure" ]; then
    echo "no connect_vs_floor under Wine"
    status=1
  elif ! awk -v f="$figure" 'BEGIN { exit !(f <= 3) }'; then
    echo "connect_vs_floor $figure: a broken measurement"
    status=1
  elif ! awk -v f="$figure" 'BEGIN { exit !(f <= 1.15) }'; then
    echo "connect_vs_floor $figure: above the 1.15 target"
  fi
  stop_sim
  return $status
}

# Waits for the flow's "<name>.ready", grabs the virtual display's part the window covers, and
# lets the flow go on.
grab() {
  local name=$1 out=$2 display=$3
  for _ in $(seq 1200); do [ -f "$simdir/$name.ready" ] && break; sleep 0.1; done
  [ -f "$simdir/$name.ready" ] || { echo "the window never showed $name"; return 1; }
  xwd -root -display "$display" -out "$simdir/$name.xwd"
  # shellcheck disable=SC2046
  python3 scripts/imagetool.py xwd2png "$simdir/$name.xwd" "$out" $(cat "$simdir/$name.ready")
  touch "$simdir/$name.done"
  echo "saved $out"
}

# The window under Xvfb, in a Wine desktop (Wine draws the window frames itself there): it
# connects to the simulated modem, opens the diagnostics window, then shows the mountpoint
# chooser; each is grabbed.
step_gui() {
  wine_up
  start_sim
  local status=0
  need_display || { stop_sim; return 1; }
  mkdir -p "$top/screenshots"
  cp "$win/tests/telvarionpc-flow.exe" "$simdir/"
  local windir="Z:${simdir//\//\\}"
  DISPLAY=$display wine explorer /desktop=TelvarionPC,800x600 "$windir\\telvarionpc-flow.exe" \
    "$windir" COM5 >"$simdir/flow.log" 2>&1 &
  local flow=$!
  grab connected "$top/screenshots/win32-connected.png" "$display" || status=1
  [ $status -eq 0 ] && { grab diagnostics "$top/screenshots/win32-diagnostics.png" "$display" || status=1; }
  [ $status -eq 0 ] && { grab mountpoints "$top/screenshots/win32-mountpoints.png" "$display" || status=1; }
  wait "$flow" || status=1
  # Wine's desktop process does not pass the flow's exit code on.
  grep -q '^flow: all checks passed' "$simdir/flow.log" || status=1
  if [ $status -ne 0 ]; then cat "$simdir/flow.log"; else grep '^flow:' "$simdir/flow.log" || true; fi
  stop_sim
  [ $status -eq 0 ] && echo "window end to end under Wine: ok"
  return $status
}

# build-win/TelvarionPC-setup.exe, built, then run silently under Wine as a user runs it, the installed tool run from the
# Start-menu's folder, and the uninstaller run.
step_installer() {
  local setup=$win/TelvarionPC-setup.exe version
  version=$(sed -n 's/.*kProgramVersion = "\([^"]*\)".*/\1/p' res/Version.h)
  rm -f "$setup"
  makensis -V2 -DBIN="$win" -DART="$win/art" -DOUT="$setup" -DVERSION="$version" \
    installer/telvarionpc.nsi
  [ -s "$setup" ] || { echo "no installer made"; return 1; }
  echo "built $setup ($(du -k "$setup" | cut -f1) kB)"

  wine_up
  local dir="$WINEPREFIX/drive_c/Program Files/TelvarionPC"
  local menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TelvarionPC"
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TelvarionPC' f out
  wine "$setup" /S >/dev/null 2>&1 || { echo "the installer failed"; return 1; }
  for f in "$dir/telvarionpc.exe" "$dir/telvarion-cli.exe" "$dir/Uninstall.exe" \
    "$menu/TelvarionPC.lnk" "$menu/Uninstall TelvarionPC.lnk"; do
    [ -f "$f" ] || { echo "not installed: $f"; return 1; }
  done
  wine reg query "$key" >"$win/uninstall-key.txt" 2>&1 || { echo "no uninstall entry"; return 1; }
  out=$(tr -d '\r' <"$win/uninstall-key.txt")
  expect "DisplayVersion    REG_SZ    $version" "$out" || return 1
  expect 'UninstallString    REG_SZ    "C:\Program Files\TelvarionPC\Uninstall.exe"' "$out" || return 1
  wine "C:\\Program Files\\TelvarionPC\\telvarion-cli.exe" --help >"$win/installed-cli.txt" 2>&1 ||
    { echo "the installed telvarion-cli does not run"; cat "$win/installed-cli.txt"; return 1; }
  echo "installed into Program Files, with its Start-menu entry and uninstall entry"

  # The uninstaller copies itself away and returns at once; the files go a moment later.
  wine "$dir/Uninstall.exe" /S >/dev/null 2>&1 || { echo "the uninstaller failed"; return 1; }
  for _ in $(seq 300); do [ -e "$dir" ] || [ -e "$menu" ] || break; sleep 0.1; done
  if [ -e "$dir" ] || [ -e "$menu" ] || wine reg query "$key" >/dev/null 2>&1; then
    echo "the uninstaller left something behind"
    ls -la "$dir" "$menu" 2>&1 | head
    return 1
  fi
  echo "uninstalled: program, Start-menu entry and uninstall entry gone"
}

for s in "${steps[@]}"; do
  echo "== windows: $s"
  start=$(date +%s)
  "step_$s"
  echo "-- $s took $(($(date +%s) - start)) s"
done
