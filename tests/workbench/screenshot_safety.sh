#!/usr/bin/env bash
# Saves pictures of the window at 1280 x 720 on a virtual X display: empty, with a job running
# on the simulated machine, and the image trace dialog:
#   tests/workbench/screenshot_safety.sh BUILD_DIR [OUT_FOLDER] [DRAWING] [IMAGE]
# BUILD_DIR must hold the target screenshot_safety. Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
out=${2:-$PWD}
drawing=${3:-$here/../../../shared/fixtures/drawings/square_with_hole.dxf}
image=${4:-$here/../cli/data/letters_ab8.png}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exe=$(find "$build" -name screenshot_safety -type f -perm -u+x | head -n1)
[[ -n $exe ]] || { echo "screenshot_safety is not built in $build" >&2; exit 1; }
mkdir -p "$out"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x720x24" "$exe" "$out" "$drawing" "$image"
