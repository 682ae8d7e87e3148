# Shared by the README's commands: find or install what the build needs.
VX_PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libssl-dev zlib1g-dev libsimde-dev pkg-config libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri"

vx_need_packages() {
  local missing=()
  for p in $VX_PACKAGES "$@"; do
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
