#!/usr/bin/env bash
# Writes a sign in the text dialog on a virtual X display — two lines, a heart, an inserted
# drawing and the base beam — and saves a picture of the dialog and one of the window with
# the sign placed and its cut path drawn:
#   tests/workbench/screenshot_text.sh BUILD_DIR [OUT_PREFIX] [DRAWING]
# The pictures are OUT_PREFIX-dialog.png and OUT_PREFIX-window.png. BUILD_DIR must hold the
# target screenshot_text. DRAWING defaults to a shared fixture. Needs xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?build folder}
prefix=${2:-$PWD/volmarin-text}
drawing=${3:-$here/../../../shared/fixtures/drawings/pineapple_splines_inch.dxf}

# The display libraries leak a little on exit; a sanitizer build would fail on that alone.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
exe=$(find "$build" -name screenshot_text -type f -perm -u+x | head -n1)
[[ -n $exe ]] || { echo "screenshot_text is not built in $build" >&2; exit 1; }
[[ -f $drawing ]] || { echo "no drawing at $drawing" >&2; exit 1; }
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x1000x24" "$exe" "$prefix-dialog.png" "$prefix-window.png" "$drawing"
