# What the picture scripts share; they source it. Not a program of its own.

# The shared test drawings, beside the project folder.
shared_drawing() { echo "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../../shared/fixtures/drawings/$1"; }

# need_file PATH: stops the script unless the file is there.
need_file() { [[ -f $1 ]] || { echo "no file at $1" >&2; exit 1; }; }

# run_shot BUILD_DIR PROGRAM WIDTHxHEIGHT ARGS...: runs the picture program of the build with
# ARGS on a virtual X display of that size. Needs xvfb.
run_shot() {
  local build=$1 name=$2 screen=$3
  shift 3
  # The display libraries leak a little on exit; a sanitizer build would fail on that alone.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
  local exe
  exe=$(find "$build" -name "$name" -type f -perm -u+x | head -n1)
  [[ -n $exe ]] || { echo "$name is not built in $build" >&2; exit 1; }
  QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" "$exe" "$@"
}
