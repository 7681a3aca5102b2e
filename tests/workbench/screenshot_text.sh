#!/usr/bin/env bash
# Writes a sign in the text dialog on a virtual X display — two lines, a heart, an inserted
# drawing and the base beam — and saves a picture of the dialog and one of the window with
# the sign placed and its cut path drawn:
#   tests/workbench/screenshot_text.sh BUILD_DIR [OUT_PREFIX] [DRAWING]
# The pictures are OUT_PREFIX-dialog.png and OUT_PREFIX-window.png. BUILD_DIR must hold the
# target screenshot_text. DRAWING defaults to a shared fixture. Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/shot_run.sh"
build=${1:?build folder}
prefix=${2:-$PWD/volmarin-text}
drawing=${3:-$(shared_drawing pineapple_splines_inch.dxf)}

need_file "$drawing"
run_shot "$build" screenshot_text 1600x1000 "$prefix-dialog.png" "$prefix-window.png" "$drawing"
