#!/usr/bin/env bash
# Installs what building, testing and demonstrating Zarvo need on Debian 12, and sets up
# the compiler cache. The one list of packages; the other scripts source this file.
set -euo pipefail

zarvo_packages=(
  build-essential cmake ninja-build ccache clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libx11-dev libasound2-dev fonts-dejavu-core
  # the X test extension: the window tests press keys and buttons as a user would
  libxtst-dev
  # a private X server for the editor's window in CI and for zarvo-shot
  xvfb
  # a decimal-comma locale, for the tests that numbers read the same whatever the host's locale
  locales
  # real Linux VST 2 plug-ins our host and validator are checked against
  amsynth zynaddsubfx-vst dpf-plugins-vst
  # the Windows build: MinGW-w64 cross compilers, GoogleTest's sources, Wine to run the result
  mingw-w64 googletest wine64 wine
)

zarvo_install_deps() {
  local missing=()
  for p in "${zarvo_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    $sudo locale-gen >/dev/null
  fi
}

# Compiles go through ccache with the checkout as its base folder, so that a clone in another
# folder (CI) reuses the objects of earlier builds. ccache keeps its check for headers changed
# while a compile runs, so an edit during a build never stores an object under the wrong source.
# Sets zarvo_cmake_launcher for "cmake -S".
zarvo_use_ccache() {
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros
  zarvo_cmake_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
}

# What the test scripts begin with: the packages, the compiler cache, CTest's output on failure,
# and the job count and start time their progress lines use (jobs, started).
zarvo_begin_tests() {
  zarvo_install_deps
  zarvo_use_ccache
  export CTEST_OUTPUT_ON_FAILURE=1
  jobs=$(nproc)
  started=$SECONDS
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  zarvo_install_deps
fi
