#!/usr/bin/env bash
# Opens a drawing in the workbench on a virtual X display, plays its cut back with the cut
# player and saves pictures of the window and of the drawing while it plays:
#   tests/workbench/screenshot_player.sh BUILD_DIR [OUT.png] [DRAWING] [SHARE]
# BUILD_DIR must hold the target screenshot_player. DRAWING defaults to a shared fixture; the
# pictures are taken once SHARE percent of the cut's time has played (45). Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
out=${2:-$PWD/volmarin-player.png}
drawing=${3:-$here/../../../shared/fixtures/drawings/square_with_hole.dxf}
share=${4:-45}

# The display libraries leak a little on exit; a sanitizer build would fail on that alone.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exe=$(find "$build" -name screenshot_player -type f -perm -u+x | head -n1)
[[ -n $exe ]] || { echo "screenshot_player is not built in $build" >&2; exit 1; }
[[ -f $drawing ]] || { echo "no drawing at $drawing" >&2; exit 1; }
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$out" "$drawing" "$share"
