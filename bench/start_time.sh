#!/bin/sh
# Start-up of the workbench until its window is mapped, beside a bare QMainWindow built with
# the same Qt, on a fresh Xvfb display, alternating the two over RUNS runs each (default 10).
#
#   bench/start_time.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a Release build configured with -DVOLMARIN_BENCH=ON. Each run starts with an
# empty settings folder, as a first start does.
set -eu
build=${1:?usage: start_time.sh BUILD_DIR [RUNS]}
runs=${2:-10}
watch="$build/bench/map_watch"
bare="$build/bench/bare_window"
app="$build/workbench/volmarin"
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (apt-get install xvfb)" >&2; exit 1; }
work=$(mktemp -d)
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export DISPLAY="$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  [ -e "/tmp/.X11-unix/X${display#:}" ] && break
  sleep 0.2
done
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
app = [float(x) for x in open(sys.argv[1])]
bare = [float(x) for x in open(sys.argv[2])]
for name, t in (("volmarin", app), ("bare QMainWindow", bare)):
    print(f"  {name}: min {min(t):.1f} ms, median {statistics.median(t):.1f} ms ({len(t)} runs)")
print(f"  ratio: min {min(app) / min(bare):.2f}, median {statistics.median(app) / statistics.median(bare):.2f}")
PY
