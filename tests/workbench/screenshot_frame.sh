#!/usr/bin/env bash
# Takes pictures of the selection frame, a turn in progress and a sign lined up on one beam
# with its cut path, on a virtual X display:
#   tests/workbench/screenshot_frame.sh BUILD_DIR [OUT_DIR] [DRAWING]
# BUILD_DIR must hold the target screenshot_frame. DRAWING defaults to a shared fixture.
# Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/shot_run.sh"
build=${1:?build folder}
out=${2:-$PWD}
drawing=${3:-$(shared_drawing square_with_hole.dxf)}

need_file "$drawing"
mkdir -p "$out"
run_shot "$build" screenshot_frame 1600x1000 "$out" "$drawing"
