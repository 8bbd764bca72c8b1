#!/usr/bin/env bash
# The main job: builds Zarvo and renders the demo through it in our own host into
# out/demo.wav (every output) and out/demo-mix.wav (a stereo mix to listen to), printing the
# levels per output pair and what a listener would hear on each. The demo walks through five
# factory programs: "Demo Ensemble", "Drum Kit", "Band Split", "Pad And Arp" and "Stack Pad"
# (parts 1 to 4 on MIDI channels 1 to 4; part 4 rests from 13 s and part 3 from 21.5 s, where
# the programs use fewer parts). Then opens Zarvo's editor as a host would, on a private X
# server, and writes what it shows to out/editor.png, then each page of the panel (its tab
# clicked as a user would) to out/editor-<page>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zarvo_install_deps

zarvo_use_ccache
# Only what the demo runs is built; the build shows its progress ([done/all]) and every error.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_TESTS=OFF -DZARVO_BENCH=OFF \
  "${zarvo_cmake_launcher[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target Zarvo zarvo-inspect zarvo-render zarvo-analyze zarvo-shot
mkdir -p out
build/tools/zarvo-inspect build/plugin/Zarvo.so | sed -n 1,12p
build/tools/zarvo-render build/plugin/Zarvo.so --demo --rate 48000 --out out/demo.wav --mix out/demo-mix.wav \
  --save-midi out/demo.mid
build/tools/zarvo-analyze out/demo.wav
build/tools/zarvo-shot build/plugin/Zarvo.so --out out/editor.png
# Every page in one run, its tab clicked in turn (one start instead of one per page: 7 s -> 3 s),
# named by its caption.
build/tools/zarvo-shot build/plugin/Zarvo.so --all-pages out/editor-page- >/dev/null
build/tools/zarvo-shot --list-pages | while read -r number page; do
  mv "out/editor-page-$number.png" "out/editor-$page.png"
  echo "page $number written to out/editor-$page.png"
done
