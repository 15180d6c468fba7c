#!/usr/bin/env bash
# Times ./run from a fresh clone to the main window shown, on a virtual display: the wall time,
# the processor time (user+sys) of everything ./run started before the program itself, and the
# load average before and after, since other work on the machine changes the wall time a lot.
# The packages ./run needs must be present; needs xvfb and x11-utils (./test's list).
#   scripts/time-run.sh [COMMIT]    a commit of this clone, HEAD by default
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
rev=${1:-HEAD}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$src" "$work/varnok"
git -C "$work/varnok" checkout -q "$rev"
export VARNOK_DB="$work/db" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime" WORK="$work"
mkdir -m 700 "$XDG_RUNTIME_DIR"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
cd "$work/varnok"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  t0=$(date +%s%N)
  ./run >"$WORK/run.log" 2>&1 &
  pid=$!
  # The main window is the one titled «Склад»; it counts once it is mapped.
  until xwininfo -name "Склад" 2>/dev/null | grep -q IsViewable; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "./run ended before the window appeared:" >&2
      tail -20 "$WORK/run.log" >&2
      exit 1
    fi
    sleep 0.05
  done
  t1=$(date +%s%N)
  # ./run has become the program (exec); its reaped children are the setup, build and database.
  read -r cutime cstime < <(sed "s/.*) //" /proc/$pid/stat | cut -d" " -f14,15)
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  tick=$(getconf CLK_TCK)
  echo "time to the window: $(( (t1 - t0) / 1000000 )) ms"
  echo "processor time before the program: user $(( cutime * 1000 / tick )) ms, sys $(( cstime * 1000 / tick )) ms"
'
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "build steps: $(($(wc -l < build/.ninja_log) - 1))"
