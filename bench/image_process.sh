#!/bin/sh
# The whole volmarin-gcode process on the tracing benchmark's images (a logo and a noisy
# photo-like 1000 x 1000 bitmap) beside potrace's whole process on the same bitmaps as PBM,
# with hyperfine: start-up, reading, tracing, planning and writing included.
#
#   bench/image_process.sh BUILD_DIR [RUNS]
#
# BUILD_DIR is a Release build configured with -DVOLMARIN_BENCH=ON; RUNS defaults to 15.
set -eu
build=${1:?usage: image_process.sh BUILD_DIR [RUNS]}
runs=${2:-15}
gcode="$build/cli/volmarin-gcode"
bench="$build/bench/bench_image_trace"
command -v hyperfine >/dev/null || { echo "hyperfine is not installed (apt-get install hyperfine)" >&2; exit 1; }
command -v potrace >/dev/null || { echo "potrace is not installed (apt-get install potrace)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
VOLMARIN_BENCH_IMAGES="$work" QT_QPA_PLATFORM=offscreen "$bench" --benchmark_filter=BM_read_and_mask_8bit \
    --benchmark_min_time=0.01 >/dev/null 2>&1
for image in logo noisy; do
    hyperfine --warmup 3 --runs "$runs" -N --export-json "$work/$image.json" \
        --command-name "potrace $image.pbm" "potrace -b svg -o $work/$image.svg $work/$image.pbm" \
        --command-name "volmarin-gcode $image.png" "$gcode $work/$image.png --width 200 -o $work/$image.nc"
    python3 - "$work/$image.json" <<'EOF'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
times = {r["command"]: r["times"] for r in results}
(pname, ptimes), (oname, otimes) = times.items()
print(f"  {oname}: min {1e3 * min(otimes):.1f} ms, median {1e3 * statistics.median(otimes):.1f} ms")
print(f"  {pname}: min {1e3 * min(ptimes):.1f} ms, median {1e3 * statistics.median(ptimes):.1f} ms")
print(f"  ratio: min {min(otimes) / min(ptimes):.2f}, median {statistics.median(otimes) / statistics.median(ptimes):.2f}")
EOF
done
