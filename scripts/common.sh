# Shared by the README's commands: find or install what the build needs.
# One clang version for the compiler and its runtime (the fuzzers and
# sanitizers link libclang-rt of the same version).
VX_CLANG_VERSION=14
# What the library and the demonstration need to build (and run: the
# demonstration draws on Mesa's software OpenGL through EGL; text is drawn
# with FreeType and HarfBuzz from the DejaVu fonts).
VX_DEMO_PACKAGES="cmake ninja-build g++ libssl-dev libegl-dev libgl-dev libglu1-mesa-dev libegl-mesa0 libgl1-mesa-dri libfreetype-dev libharfbuzz-dev fonts-dejavu-core"
# Everything the test command builds and runs: the tests, benchmarks, the
# AVX-512 check (SIMDe), the fuzzers, the format check (clang-format), the BMP cross-checks (libstb-dev, libfreeimage-dev), the LUT and CDL cross-check (libopencolorio-dev), the compiler cache (ccache), the comma-decimal locale the
# locale tests compile (locales), and pkg-config for the consumer build.
VX_PACKAGES="$VX_DEMO_PACKAGES clang-$VX_CLANG_VERSION clang-format-$VX_CLANG_VERSION libclang-rt-$VX_CLANG_VERSION-dev libgtest-dev libgmock-dev libbenchmark-dev libsimde-dev libstb-dev libfreeimage-dev libopencolorio-dev ccache locales pkg-config"

# vx_need_packages [list]: the packages of list (default: all of
# VX_PACKAGES) that are missing are installed as root, else listed.
vx_need_packages() {
  local missing=()
  for p in ${1:-$VX_PACKAGES}; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq && apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing packages; run as root:"
    echo "  apt-get install -y ${missing[*]}"
    return 1
  fi
}

vx_jobs() {
  nproc 2>/dev/null || echo 4
}
