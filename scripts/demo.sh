#!/usr/bin/env bash
# Builds and runs the demonstration program vxdemo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
vx_need_packages "$VX_DEMO_PACKAGES"
# A build of its own without tests or benchmarks, which need more packages.
cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVX_BENCH=OFF >/dev/null
cmake --build build/demo -j "$(vx_jobs)" --target vxdemo
./build/demo/vxdemo
