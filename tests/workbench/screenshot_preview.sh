#!/usr/bin/env bash
# Opens a drawing and a traced image in the workbench on a virtual X display and saves a
# picture of the window with the planned path:
#   tests/workbench/screenshot_preview.sh BUILD_DIR [OUT.png] [DRAWING] [IMAGE]
# BUILD_DIR must hold the target screenshot_preview. DRAWING defaults to a shared fixture;
# without IMAGE a small PNG is drawn and traced. Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
out=${2:-$PWD/volmarin-preview.png}
drawing=${3:-$here/../../../shared/fixtures/drawings/square_with_hole.dxf}
image=${4:-}

# The display libraries leak a little on exit; a sanitizer build would fail on that alone.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exe=$(find "$build" -name screenshot_preview -type f -perm -u+x | head -n1)
[[ -n $exe ]] || { echo "screenshot_preview is not built in $build" >&2; exit 1; }
[[ -f $drawing ]] || { echo "no drawing at $drawing" >&2; exit 1; }
args=("$out" "$drawing")
[[ -n $image ]] && args+=("$image")
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "${args[@]}"
