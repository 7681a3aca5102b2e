#!/bin/sh
# Start-up of the workbench until its window is mapped, beside a bare QMainWindow built with
# the same Qt, on a fresh Xvfb display, alternating the two over RUNS runs each (default 10).
#
#   bench/start_time.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a Release build configured with -DVOLMARIN_BENCH=ON. Each run starts with an
# empty settings folder, as a first start does. Besides the time until mapped it reports the
# processor time each used until then, less disturbed by a loaded machine.
set -eu
build=${1:?usage: start_time.sh BUILD_DIR [RUNS]}
runs=${2:-10}
watch="$build/bench/map_watch"
bare="$build/bench/bare_window"
app="$build/workbench/volmarin"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
work=$(mktemp -d)
# Xvfb picks a free display and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
mkdir -m 700 "$work/runtime"
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
# One run of each first, so both find the libraries in the page cache.
XDG_CONFIG_HOME="$work/warm" "$watch" "$app" >/dev/null
"$watch" "$bare" >/dev/null
i=0
while [ "$i" -lt "$runs" ]; do
  rm -rf "$work/config"
  XDG_CONFIG_HOME="$work/config" "$watch" "$app" >>"$work/app.txt"
  "$watch" "$bare" >>"$work/bare.txt"
  i=$((i + 1))
done
python3 - "$work/app.txt" "$work/bare.txt" <<'PY'
import statistics, sys
runs = {name: [tuple(map(float, line.split())) for line in open(path)]
        for name, path in (("volmarin", sys.argv[1]), ("bare QMainWindow", sys.argv[2]))}
for what, col in (("until mapped", 0), ("processor time", 1)):
    t = {name: [r[col] for r in rows] for name, rows in runs.items()}
    print(f"{what}:")
    for name, v in t.items():
        print(f"  {name}: min {min(v):.1f} ms, median {statistics.median(v):.1f} ms ({len(v)} runs)")
    a, b = t["volmarin"], t["bare QMainWindow"]
    print(f"  ratio: min {min(a) / min(b):.2f}, median {statistics.median(a) / statistics.median(b):.2f}")
PY
