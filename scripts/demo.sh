#!/usr/bin/env bash
# The main job: builds Zarvo and shows what a host sees of it (and, as soon as
# the render tool exists, renders a demo through it into out/demo.wav).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zarvo_install_deps

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
mkdir -p out
if [ -x build/tools/zarvo-render ]; then
  build/tools/zarvo-render build/plugin/Zarvo.so --demo --out out/demo.wav
else
  build/tools/zarvo-inspect build/plugin/Zarvo.so
fi
