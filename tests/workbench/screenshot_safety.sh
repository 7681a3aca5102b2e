#!/usr/bin/env bash
# Saves pictures of the window at 1280 x 720 on a virtual X display: empty, the checklist
# warning that the wire is away from the start point, a job running on the simulated machine,
# the image trace dialog, and the side panel laid out 340 px wide:
#   tests/workbench/screenshot_safety.sh BUILD_DIR [OUT_FOLDER] [DRAWING] [IMAGE]
# BUILD_DIR must hold the target screenshot_safety. Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/shot_run.sh"
build=${1:?build folder}
out=${2:-$PWD}
drawing=${3:-$(shared_drawing square_with_hole.dxf)}
image=${4:-$here/../cli/data/letters_ab8.png}

need_file "$drawing"
need_file "$image"
mkdir -p "$out"
run_shot "$build" screenshot_safety 1280x720 "$out" "$drawing" "$image"
