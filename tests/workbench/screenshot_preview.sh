#!/usr/bin/env bash
# Opens a drawing and a traced image in the workbench on a virtual X display and saves a
# picture of the window with the planned path:
#   tests/workbench/screenshot_preview.sh BUILD_DIR [OUT.png] [DRAWING] [IMAGE]
# BUILD_DIR must hold the target screenshot_preview. DRAWING defaults to a shared fixture;
# without IMAGE a small PNG is drawn and traced. Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/shot_run.sh"
build=${1:?build folder}
out=${2:-$PWD/volmarin-preview.png}
drawing=${3:-$(shared_drawing square_with_hole.dxf)}
image=${4:-}

need_file "$drawing"
args=("$out" "$drawing")
[[ -n $image ]] && args+=("$image")
run_shot "$build" screenshot_preview 1600x1000 "${args[@]}"
