#!/usr/bin/env bash
# Loads the built Zarvo.so in a real Linux VST 2 host: Ardour's plug-in scanner indexes it, then a
# headless Ardour session (dummy audio back end) puts it on a MIDI track, rolls and saves.
# Not part of CI (Ardour is a large install); run it by hand after `bash scripts/demo.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ardour7-lua >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ardour; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst" "$work/home"
cp "${ZARVO_BUILD:-build}/plugin/Zarvo.so" "$work/vst/"
# Ardour ignores a scanned plug-in whose file is newer than its cache entry, and the scanner
# stamps the cache in whole seconds: a fresh copy (sub-second time stamp) would read as
# changed since the scan. Give the copy a whole second in the past.
touch -d "@$(($(date +%s) - 2))" "$work/vst/Zarvo.so"
export HOME="$work/home" LXVST_PATH="$work/vst" ZARVO_SESSION="$work/session"

LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$work/vst/Zarvo.so"
ardour7-lua scripts/ardour/play.lua 2>&1 | grep -E '^(track|plugin|params|transport|saved)|Error'
grep -q '<Processor[^>]*name="Zarvo"' "$work/session/zarvo.ardour" && echo "Ardour saved a session with Zarvo on a track"
