#!/usr/bin/env bash
# Opens a drawing in the workbench on a virtual X display, plays its cut back with the cut
# player and saves pictures of the window and of the drawing while it plays:
#   tests/workbench/screenshot_player.sh BUILD_DIR [OUT.png] [DRAWING] [SHARE]
# BUILD_DIR must hold the target screenshot_player. DRAWING defaults to a shared fixture; the
# pictures are taken once SHARE percent of the cut's time has played (45). Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/shot_run.sh"
build=${1:?build folder}
out=${2:-$PWD/volmarin-player.png}
drawing=${3:-$(shared_drawing square_with_hole.dxf)}
share=${4:-45}

need_file "$drawing"
run_shot "$build" screenshot_player 1600x1000 "$out" "$drawing" "$share"
