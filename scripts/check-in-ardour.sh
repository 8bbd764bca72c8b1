#!/usr/bin/env bash
# Plays a MIDI file through the built Zarvo.so in a real Linux VST 2 host: Ardour's plug-in
# scanner indexes it, then a headless Ardour session (dummy audio back end) puts it on a MIDI
# track, plays the demo piece as a standard MIDI file through it, exports the session to a WAV
# file and saves; the exported level is printed beside the one our own host renders.
# Not part of CI (Ardour is a large install); run it by hand after `bash scripts/demo.sh`.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v ardour7-lua >/dev/null || { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ardour; }
build="${ZARVO_BUILD:-build}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/vst" "$work/home/.config/ardour7/scripts" "$work/export"
cp "$build/plugin/Zarvo.so" "$work/vst/"
# Ardour ignores a scanned plug-in whose file is newer than its cache entry, and the scanner
# stamps the cache in whole seconds: a fresh copy (sub-second time stamp) would read as
# changed since the scan. Give the copy a whole second in the past.
touch -d "@$(($(date +%s) - 2))" "$work/vst/Zarvo.so"
export HOME="$work/home" LXVST_PATH="$work/vst" ZARVO_SESSION="$work/session"
export ZARVO_MIDI="$work/demo.mid" ZARVO_EXPORT="$work/export" ZARVO_SCRIPTS="$work/home/.config/ardour7/scripts"

# The demo piece as a MIDI file, and what our own host makes of it (the reference level).
"$build/tools/zarvo-render" "$build/plugin/Zarvo.so" --demo --rate 48000 --save-midi "$ZARVO_MIDI" \
  --out "$work/reference.wav" --mix "$work/reference-mix.wav" >/dev/null

LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f "$work/vst/Zarvo.so"
ardour7-lua scripts/ardour/play.lua 2>&1 | grep -E '^(midi|track|plugin|params|outputs|player|exported|saved)|Error'
grep -q '<Processor[^>]*name="Zarvo"' "$work/session/zarvo.ardour" && echo "Ardour saved a session with Zarvo on a track"

exported=$(find "$work/export" -name '*.wav' | head -n 1)
[ -n "$exported" ] || { echo "Ardour exported no WAV file"; exit 1; }
echo "Ardour's export of the MIDI file through Zarvo:"
"$build/tools/zarvo-analyze" "$exported" | sed -n 2,4p
echo "The same MIDI file through our own host (stereo mix):"
"$build/tools/zarvo-analyze" "$work/reference-mix.wav" | sed -n 2,4p
