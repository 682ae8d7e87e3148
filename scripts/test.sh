#!/usr/bin/env bash
# Builds and runs every test: a format check of changed files, an optimised build (with a brief run of every
# benchmark, so one that refuses fails, and no VEX or EVEX code in objects
# built without AVX flags), an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer run of the threaded
# suites, then every fuzz target over its corpus and for a few seconds more.
# After the optimised build, the installed package is used by a consumer
# project built three ways.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
vx_need_packages
J=$(vx_jobs)
# A compiler cache of its own makes a second run on the same machine (CI
# after a session, a developer's next run) rebuild only what changed; paths
# are taken relative to the tree, so another clone of it hits the same
# entries.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/tintora-test-ccache}"
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
FUZZ_SECONDS=${VX_FUZZ_SECONDS:-5}
# The GL tests must run here (they only skip on machines without a driver),
# and the sanitizers leave the driver's own allocations and threads alone.
export VX_REQUIRE_GL=1
LSAN_SUPP="suppressions=$PWD/scripts/lsan.supp"
TSAN_SUPP="suppressions=$PWD/scripts/tsan.supp"

step() { printf '\n### %s\n' "$*"; }

step "format of the C and C++ files changed since the tree was last formatted"
bash scripts/check_format.sh

step "optimised build"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_WERROR=ON -DVX_REQUIRE_OPENCOLORIO=ON -DVX_REQUIRE_FREEIMAGE=ON >/dev/null
cmake --build build/release -j "$J"
ctest --test-dir build/release -j "$J" --output-on-failure --timeout 600

step "public API: declarations in the versioned namespace, no upward include, a /// contract on every exported declaration"
python3 scripts/wrap_namespace.py --check
python3 scripts/check_layers.py
python3 scripts/check_contracts.py

step "no VEX or EVEX code in objects built without AVX flags"
python3 scripts/check_baseline_isa.py --self-test
python3 scripts/check_baseline_isa.py build/release

step "package: install, then a consumer by find_package, pkg-config and add_subdirectory"
rm -rf build/install build/consumer-find build/consumer-pc build/consumer-subdir
cmake --install build/release --prefix build/install >/dev/null
cmake -S tests/consumer -B build/consumer-find -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/install" >/dev/null
cmake --build build/consumer-find -j "$J" >/dev/null
build/consumer-find/consumer tests/consumer/frame.xml
mkdir -p build/consumer-pc
# shellcheck disable=SC2046
c++ -std=c++20 -O2 tests/consumer/consumer.cpp -o build/consumer-pc/consumer \
  $(PKG_CONFIG_PATH="$PWD/build/install/lib/pkgconfig" pkg-config --cflags --libs tintora)
LD_LIBRARY_PATH="$PWD/build/install/lib" build/consumer-pc/consumer tests/consumer/frame.xml
cmake -S tests/consumer -B build/consumer-subdir -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTINTORA_FROM=subdirectory -DTINTORA_SOURCE_DIR="$PWD" >/dev/null
cmake --build build/consumer-subdir -j "$J" --target consumer >/dev/null
build/consumer-subdir/consumer tests/consumer/frame.xml

step "AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DVX_SANITIZE=address -DVX_BENCH=OFF \
  -DVX_WERROR=ON -DVX_REQUIRE_OPENCOLORIO=ON -DVX_REQUIRE_FREEIMAGE=ON >/dev/null
cmake --build build/asan -j "$J"
# Under ctest, LeakSanitizer's own tracer crashes at the exit of one GL
# overlay test (it never does when the binary runs by itself), so that test
# runs by itself, with the same checks.
ASAN_LONE='MaskOverlay.OutlinesWidgetAndUnkeyedPoints'
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="$LSAN_SUPP" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan -j "$J" --output-on-failure --timeout 900 -E "^${ASAN_LONE//./\\.}\$"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS="$LSAN_SUPP" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ./masks_tests --gtest_filter="$ASAN_LONE" </dev/null)

step "ThreadSanitizer run of the threaded suites"
# Only the test files that hold threaded suites are compiled here.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DVX_SANITIZE=thread -DVX_BENCH=OFF -DVX_DEMO=OFF \
  -DVX_TEST_SOURCES_MATCHING='Threaded|GLExtensions|HeadlessContext' >/dev/null
cmake --build build/tsan -j "$J"
# Some kernels randomise mappings beyond what TSan expects; run without ASLR there.
TSAN_RUN=""
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then TSAN_RUN="setarch $(uname -m) -R"; fi
TSAN_OPTIONS="halt_on_error=1:$TSAN_SUPP" $TSAN_RUN ctest --test-dir build/tsan -j "$J" -R 'Threaded|GLExtensions|HeadlessContext' \
  --output-on-failure --timeout 900

step "fuzz targets (libFuzzer, ${FUZZ_SECONDS}s each beyond the corpus)"
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1" \
  -DCMAKE_C_COMPILER=clang-$VX_CLANG_VERSION -DCMAKE_CXX_COMPILER=clang++-$VX_CLANG_VERSION -DVX_FUZZ=ON -DBUILD_TESTING=OFF -DVX_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$J" --target fuzzers
# One target per core at a time; each writes its own log.
run_fuzz() {
  exe=$1
  name=${exe#build/fuzz/fuzz_}
  corpus=fuzz/corpus/$name
  work=build/fuzz/corpus-$name
  rm -rf "$work"; mkdir -p "$work"
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  if "$exe" "${dict[@]}" -max_total_time="$FUZZ_SECONDS" -timeout=10 -rss_limit_mb=2048 \
       -print_final_stats=0 "$work" >"build/fuzz/$name.log" 2>&1; then
    echo "ok" >"build/fuzz/$name.result"
  else
    echo "FAILED" >"build/fuzz/$name.result"
  fi
}
export -f run_fuzz
export FUZZ_SECONDS
rm -f build/fuzz/*.result
find build/fuzz -maxdepth 1 -name 'fuzz_*' -type f -executable | sort | xargs -P "$J" -I{} bash -c 'run_fuzz "$1"' _ {}
fuzz_failed=0
fuzz_passed=0
for exe in build/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe#build/fuzz/fuzz_}
  if [ "$(cat "build/fuzz/$name.result" 2>/dev/null)" = ok ]; then
    echo "fuzz $name: ok"
    fuzz_passed=$((fuzz_passed + 1))
  else
    echo "fuzz $name: FAILED"; tail -n 40 "build/fuzz/$name.log"
    fuzz_failed=$((fuzz_failed + 1))
  fi
done
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
# A build that produced no target must not pass as a clean run.
[ "$fuzz_passed" -gt 0 ] || { echo "fuzz: no target ran"; exit 1; }
[ "$fuzz_failed" -eq 0 ]
