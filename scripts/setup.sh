#!/usr/bin/env bash
# Installs the Debian packages the build, tests and tools need, when missing.
set -euo pipefail
packages=(cmake make g++ clang libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
          zlib1g-dev libpng-dev libcli11-dev pkg-config liblcms2-dev python3)
# Image input, colour management and TIFF output of the host tool; without
# their recommendations (documentation, command-line tools), which would
# double the install time.
lean=(libvips-dev libtiff-dev)
# The printer application (PAPPL) and the print system's own client, which
# its tests drive it with.
lean+=(libpappl-dev cups-ipp-utils)
# The Python module (python/) and its tests, for Debian's python3.
lean+=(python3-dev pybind11-dev python3-numpy python3-pytest python3-matplotlib)
if [ "${1:-}" = "--ci" ]; then
  packages+=(g++-mingw-w64-i686 gcc-multilib g++-multilib binutils-mingw-w64-i686 libclang-rt-14-dev)
fi
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_lean < <(missing_of "${lean[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_lean[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  [ ${#missing[@]} -eq 0 ] || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
  [ ${#missing_lean[@]} -eq 0 ] ||
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing_lean[@]}"
fi
