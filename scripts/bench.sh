#!/usr/bin/env bash
# Measures: installs the libraries a user would pick instead of this one,
# builds every benchmark with its side-by-side targets, runs them all and
# prints one table (also written as CSV and Markdown under bench-out/, or
# $VX_BENCH_OUT), with the processor, core count and load average at the
# start and end of the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
# The comparison libraries, one Debian package each.
VX_BENCH_PACKAGES="libopencolorio-dev libopencv-dev libyuv-dev libjpeg-dev libpixman-1-dev libpugixml-dev libexpat1-dev libsleef-dev libavfilter-dev libmuparser-dev pocl-opencl-icd ocl-icd-opencl-dev opencl-c-headers pkg-config python3 libagg-dev libpango1.0-dev libcairo2-dev"
vx_need_packages "$VX_PACKAGES $VX_BENCH_PACKAGES"
J=$(vx_jobs)
OUT=${VX_BENCH_OUT:-bench-out}
mkdir -p "$OUT/json"
rm -f "$OUT"/json/*.json

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVX_SIDE_BY_SIDE=ON >"$OUT/configure.log"
grep -E "side-by-side" "$OUT/configure.log" || true
if grep -q "not built" "$OUT/configure.log"; then
  echo "bench: a side-by-side target was not built although its package is installed" >&2
  exit 1
fi
cmake --build build/bench -j "$J"

load_start=$(cut -d' ' -f1-3 /proc/loadavg)
failed=0
for exe in build/bench/bench_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  echo "### $name"
  args=(--benchmark_out="$OUT/json/$name.json" --benchmark_out_format=json)
  # Side-by-side jobs time their own alternating rounds; the others repeat
  # five times for a median and a minimum, each repetition at least
  # $VX_BENCH_MIN_TIME seconds (0.1 keeps the whole run to about a quarter of an hour
  # and still gives every frame job several iterations per repetition).
  case "$name" in
    bench_sbs_*) ;;
    *) args+=(--benchmark_repetitions=5 --benchmark_min_time="${VX_BENCH_MIN_TIME:-0.1}") ;;
  esac
  if ! "$exe" "${args[@]}" >"$OUT/$name.log" 2>&1; then
    echo "  FAILED (see $OUT/$name.log)"
    failed=1
  fi
  grep -E "check|REFUSED|ERROR" "$OUT/$name.log" || true
done
load_end=$(cut -d' ' -f1-3 /proc/loadavg)

python3 scripts/bench_table.py "$OUT" "$load_start" "$load_end"
exit $failed
