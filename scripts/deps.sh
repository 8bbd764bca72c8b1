#!/usr/bin/env bash
# Installs what building, testing and demonstrating Zarvo need on Debian 12, and sets up
# the compiler cache. The one list of packages; the other scripts source this file.
set -euo pipefail

# What the demo needs: the plug-in, its tools, a private X server for zarvo-shot, and the
# desktop's file dialog program the editor runs.
zarvo_packages=(
  build-essential cmake ninja-build ccache lld
  libcairo2-dev libx11-dev libasound2-dev fonts-dejavu-core
  xvfb zenity
)
# What the test command adds.
zarvo_test_packages=(
  clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # the X test extension: the window tests press keys and buttons as a user would
  libxtst-dev
  # a decimal-comma locale, for the tests that numbers read the same whatever the host's locale
  locales
  # a face with the Chinese and Japanese glyphs DejaVu lacks, which text falls back to
  fonts-droid-fallback
  # real Linux VST 2 plug-ins our host and validator are checked against
  amsynth zynaddsubfx-vst dpf-plugins-vst
  # the Windows build: MinGW-w64 cross compilers, GoogleTest's sources, Wine to run the result
  mingw-w64 googletest wine64 wine
)

# zarvo_install_deps [tests]: the demo's packages, and with "tests" the test command's as well.
zarvo_install_deps() {
  local wanted=("${zarvo_packages[@]}")
  [ "${1:-}" = tests ] && wanted+=("${zarvo_test_packages[@]}")
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ "${1:-}" = tests ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    $sudo locale-gen >/dev/null
  fi
}

# Compiles go through ccache with the checkout as its base folder, so that a clone in another
# folder (CI) reuses the objects of earlier builds. ccache keeps its check for headers changed
# while a compile runs, so an edit during a build never stores an object under the wrong source.
# Sets zarvo_cmake_launcher for "cmake -S": the launcher, warnings as errors when ZARVO_WERROR=ON
# (CI), and the framework and editor kit each in one batch (ZARVO_WHOLE_LIBRARIES: a cold build's
# shorter, an edit's longer), so that every build of one run compiles alike.
# Depend mode takes a missed file's headers from the compiler's own dependency list rather than
# preprocessing the file a second time to hash it, which a cold cache pays for every object.
# pch_defines lets ccache keep the objects that read a precompiled header (clang's test suites):
# without it every one of them compiled again in each run, warm cache or not.
zarvo_use_ccache() {
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_DEPEND=1
  zarvo_cmake_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
                        -DZARVO_WERROR="${ZARVO_WERROR:-OFF}" -DZARVO_WHOLE_LIBRARIES=ON)
}

# What the test scripts begin with: the packages, the compiler cache, CTest's output on failure,
# and the job count and start time their progress lines use (jobs, started). Every tool the test
# command installs is then required: a case that would skip for want of one fails instead
# (tests/framework/RequireTools.h).
zarvo_begin_tests() {
  zarvo_install_deps tests
  zarvo_use_ccache
  export CTEST_OUTPUT_ON_FAILURE=1 ZARVO_REQUIRE_TOOLS=1
  jobs=$(nproc)
  started=$SECONDS
}

# zarvo_ctest <build folder> [ctest options...]: runs the folder's tests; a run that finds none
# fails. What did not run is listed after it (a test CTest skipped, a case GoogleTest skipped,
# with the reason it gave) and, when $ZARVO_NOT_RUN names a file, added to it under
# $ZARVO_STAGE, for the summary at the end.
zarvo_ctest() {
  local dir=$1 status=0
  shift
  ctest --test-dir "$dir" --no-tests=error "$@" | tee "$dir/ctest-output.txt" || status=$?
  # A failing suite's own words come again at the end, where a log cut short in the middle keeps them.
  if [ "$status" -ne 0 ]; then
    echo "what the failing tests said:"
    grep -A8 ': Failure$' "$dir/Testing/Temporary/LastTest.log" 2>/dev/null |
      tr -d '\r' | head -n 80 | sed 's/^/  /' || true
  fi
  local skipped
  skipped=$( {
      sed -n '/^The following tests did not run:/,/^$/s/^\s*[0-9]* - \(.*\)$/\1/p' "$dir/ctest-output.txt"
      # GoogleTest: "<file>:<line>: Skipped", the reason, and "[  SKIPPED ] Suite.Case (<n> ms)".
      awk '/: Skipped$/ { getline reason; next }
           /^\[  SKIPPED \] .* \([0-9]+ ms\)$/ { sub(/^\[  SKIPPED \] /, ""); sub(/ \([0-9]+ ms\)$/, "");
                                                 print $0 ": " reason; reason = "" }' \
        <(tr -d '\r' 2>/dev/null < "$dir/Testing/Temporary/LastTest.log")
    } | sort -u)
  if [ -n "$skipped" ]; then
    echo "not run:"
    sed 's/^/  /' <<<"$skipped"
    [ -z "${ZARVO_NOT_RUN:-}" ] || sed "s/^/${ZARVO_STAGE:-tests}: /" <<<"$skipped" >> "$ZARVO_NOT_RUN"
  fi
  return "$status"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  zarvo_install_deps "$@"
fi
