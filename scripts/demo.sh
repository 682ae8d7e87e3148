#!/usr/bin/env bash
# Builds and runs the demonstration program vxdemo.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
vx_need_packages
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(vx_jobs)" --target vxdemo
./build/release/vxdemo
