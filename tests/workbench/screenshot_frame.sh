#!/usr/bin/env bash
# Takes pictures of the selection frame, a turn in progress and a sign lined up on one beam
# with its cut path, on a virtual X display:
#   tests/workbench/screenshot_frame.sh BUILD_DIR [OUT_DIR] [DRAWING]
# BUILD_DIR must hold the target screenshot_frame. DRAWING defaults to a shared fixture.
# Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
out=${2:-$PWD}
drawing=${3:-$here/../../../shared/fixtures/drawings/square_with_hole.dxf}

# The display libraries leak a little on exit; a sanitizer build would fail on that alone.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exe=$(find "$build" -name screenshot_frame -type f -perm -u+x | head -n1)
[[ -n $exe ]] || { echo "screenshot_frame is not built in $build" >&2; exit 1; }
[[ -f $drawing ]] || { echo "no drawing at $drawing" >&2; exit 1; }
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$out" "$drawing"
