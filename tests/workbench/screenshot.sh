#!/usr/bin/env bash
# Starts the workbench on a virtual X display, waits until its window is mapped and has
# settled, and saves a picture of the screen.
#   tests/workbench/screenshot.sh BUILD_DIR [OUT.png]
# Needs xvfb and x11-utils. BUILD_DIR must hold the targets volmarin and screen_grab.
set -euo pipefail
build=${1:?build folder}
out=${2:-$PWD/volmarin-screenshot.png}

if [[ -z ${SCREENSHOT_INNER:-} ]]; then
  export SCREENSHOT_INNER=1
  exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$build" "$out"
fi

exe=$(find "$build" -name volmarin -type f -perm -u+x | head -n1)
grab=$(find "$build" -name screen_grab -type f -perm -u+x | head -n1)
# A settings store of its own: the picture shows the defaults, the user's store is left alone.
config=$(mktemp -d)
XDG_CONFIG_HOME=$config QT_QPA_PLATFORM=xcb "$exe" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$config"' EXIT

# Wait for the main window to be mapped, then for its size to stop changing.
last=""
stable=0
for _ in $(seq 200); do
  geom=$(xwininfo -root -tree 2>/dev/null | grep '"Volmarin"' | head -n1 || true)
  if [[ -n $geom && $geom == "$last" ]]; then
    stable=$((stable + 1))
    [[ $stable -ge 5 ]] && break
  else
    stable=0
  fi
  last=$geom
  sleep 0.1
done
[[ -n $last ]] || { echo "no Volmarin window appeared" >&2; exit 1; }

QT_QPA_PLATFORM=xcb "$grab" "$out"
echo "$out"
