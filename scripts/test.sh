#!/usr/bin/env bash
# Builds and runs every test: the plain build, the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under
# ThreadSanitizer, and a short run of every fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zarvo_install_deps

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

stage() { echo; echo "=== $* ==="; }

stage "build and test"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --timeout 600

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE=ON -DZARVO_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$jobs" --timeout 900

stage "ThreadSanitizer (tests that cross threads)"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVO_TSAN=ON -DZARVO_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan -j "$jobs" -L threads --timeout 900 --no-tests=ignore

if [ -f fuzz/CMakeLists.txt ]; then
  stage "fuzzers, briefly"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZARVO_FUZZ=ON -DZARVO_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs" --target zarvo_fuzzers
  FUZZ_SECONDS="${FUZZ_SECONDS:-20}" ctest --test-dir build-fuzz -j "$jobs" -L fuzz --timeout 600 --no-tests=ignore
fi
