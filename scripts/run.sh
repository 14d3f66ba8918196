#!/usr/bin/env bash
# Sets up, builds and starts TelvarionPC. With no serial adapter plugged in, the built-in
# simulated modem is started on a pseudo-terminal and linked as COM1 for the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only the window and the simulated modem: the window comes up as soon as possible.
TARGETS="telvarionpc telvarion-sim" "$top/scripts/build.sh" "$top/build"
bin="$top/build"

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: TelvarionPC is a desktop window."
  echo "Run it on a desktop, under xvfb-run, or offscreen with: QT_QPA_PLATFORM=offscreen $0"
  exit 1
fi

sim_pid=""
cleanup() { [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true; }
trap cleanup EXIT

if ! ls /dev/ttyUSB* /dev/ttyACM* >/dev/null 2>&1; then
  echo "No USB serial adapter found: starting the simulated modem as COM1."
  # A first run gets a caster list with the demo caster the simulated modem can reach.
  [ -s "$bin/ntripcfg.txt" ] || cp "$top/scripts/demo-ntripcfg.txt" "$bin/ntripcfg.txt"
  "$bin/telvarion-sim" --state "$top/scripts/demo-modem.state" --dir "$bin" --com 1 &
  sim_pid=$!
  for _ in $(seq 50); do [ -e "$bin/com1" ] && break; sleep 0.1; done
fi
"$bin/telvarionpc"
