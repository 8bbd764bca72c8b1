#!/usr/bin/env bash
# Cross-builds Zarvo for 64-bit Windows (MinGW-w64) and tests it under Wine:
#   - the generators (wavetables, editor art, factory bank) of the Linux build in build/;
#   - Zarvo.dll, checked to export "main" and nothing else, and the ZarvoAax bundle, checked to
#     export the seven ACF entry points alone; neither loads a C++ runtime DLL;
#   - every unit test that applies to Windows, under Wine (ctest's cross-compiling emulator),
#     whose windows Wine shows on an X server (Xvfb) of the stage's own;
#   - the demo rendered by zarvo-render.exe through Zarvo.dll under Wine, and by the fake AAX
#     host through the Windows bundle's whole life cycle, each compared with the Linux build's
#     render of the same demo.
# HOME, the XDG folders, the temporary folder and the Wine prefix live in a temporary folder
# that is removed at the end, so nothing touches this machine's own files, trash or registry.
# Builds into build-win/ (Release) and build/ (the Linux side).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zarvo_begin_tests
step() { echo; echo "--- $* ($((SECONDS - started)) s so far) ---"; }
triple=x86_64-w64-mingw32

# The build commands are the README's by-hand commands, word for word (a test compares them).
step "the Linux side: generators, and the render the Windows build must match"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${zarvo_cmake_launcher[@]}" >/dev/null
cmake --build build --target zarvo_host_tools
cmake --build build -j "$jobs" --target zarvo-render zarvo-wavcompare Zarvo zarvo-aax-host

# Wine's prefix is made while the cross build runs: making it mostly waits (12 s, a third of two
# cores busy). Its settings reach the Wine programs only, not the build's compiler cache.
wine_root=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-wine.XXXXXX")
xvfb_pid=
cleanup() {
  WINEPREFIX="$wine_root/prefix" wineserver -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$wine_root"
}
trap cleanup EXIT
# The editor's window suites open real windows; Wine makes them only on an X display.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$wine_root/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$wine_root/display" ] && break; sleep 0.1; done
[ -s "$wine_root/display" ] || { echo "Xvfb did not start"; exit 1; }
mkdir -p "$wine_root/home" "$wine_root/tmp"
# Debian keeps the 64-bit loader out of PATH; the build runs tests through the same one.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
[ -x "$wine" ] || wine=$(command -v wine)
# What Wine's programs run with; the build runs without it.
use_wine_environment() {
  export DISPLAY=":$(head -n1 "$wine_root/display")"
  export HOME="$wine_root/home" XDG_CONFIG_HOME="$wine_root/home/.config" XDG_DATA_HOME="$wine_root/home/.local/share" \
    XDG_CACHE_HOME="$wine_root/home/.cache" XDG_DOCUMENTS_DIR="$wine_root/home/Documents" TMPDIR="$wine_root/tmp" \
    WINEPREFIX="$wine_root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
  export WINELOADER="$wine"
}
# wineboot's own server ends before the stage starts the one it keeps (a second one would refuse
# to start).
(use_wine_environment
 "$wine" wineboot --init >/dev/null 2>&1
 # A crash prints Wine's backtrace and ends the program with a failure; Wine's debugger would
 # otherwise show its crash dialog on the stage's X server and wait there for a click.
 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
 wineserver -w) &
prefix_made=$!

step "cross build"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DZARVO_HOST_TOOLS=$PWD/build -DCMAKE_BUILD_TYPE=Release -DZARVO_BENCH=OFF \
  "${zarvo_cmake_launcher[@]}" >/dev/null
# The cross build holds only what applies to Windows: everything in it is run below.
cmake --build build-win -j "$jobs"

# The names a module exports, and the DLLs it imports.
exports_of() { "$triple-objdump" -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' '; }
imports_of() { "$triple-objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' '; }
# Checks that a module exports exactly the names given and carries its C++ runtime.
check_module() {
  local module=$1 expected exports imports
  expected=$(printf '%s\n' "${@:2}" | sort | tr '\n' ' ')
  exports=$(exports_of "$module")
  imports=$(imports_of "$module")
  echo "$module"
  echo "  exports: $exports"
  echo "  imports: $imports"
  [ "$exports" = "$expected" ] || { echo "$module must export $expected and nothing else"; exit 1; }
  if grep -qiE 'libstdc|libgcc|libwinpthread' <<<"$imports"; then
    echo "$module must carry its C++ runtime, not load it"
    exit 1
  fi
}

step "Zarvo.dll exports main alone; the ZarvoAax bundle the seven ACF entry points"
check_module build-win/plugin/Zarvo.dll main
bundle=build-win/ZarvoAax.aaxplugin
check_module "$bundle/Contents/x64/ZarvoAax.aaxplugin" ACFCanUnloadNow ACFGetClassFactory ACFGetSDKVersion \
  ACFRegisterComponent ACFRegisterPlugin ACFShutdown ACFStartup
[ -f "$bundle/Contents/Resources/Zarvo" ] || { echo "the bundle holds no Contents/Resources/Zarvo"; exit 1; }
# Each module's resources: the version block (UTF-16 texts) and the manifest.
check_version_resources() {
  local module=$1 name=$2 version
  # (Each reader takes its input whole: one that stops early would fail the pipe.)
  version=$(strings -el "$module" | sed -n '/^FileVersion$/{n;p}')
  echo "$module"
  echo "  version block: FileVersion $version"
  [ "$version" = "$(sed -n 's/^project(Zarvo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
    { echo "$module carries no version block of this project's version"; exit 1; }
  strings "$module" | grep "name=\"Vardeko.$name\"" >/dev/null || { echo "$module carries no manifest"; exit 1; }
}
check_version_resources build-win/plugin/Zarvo.dll Zarvo
check_version_resources "$bundle/Contents/x64/ZarvoAax.aaxplugin" ZarvoAax

step "Wine, in a private prefix, showing its windows on an X server of its own"
# The prefix was made while the cross build ran (above).
wait "$prefix_made"
use_wine_environment
# One server for the whole stage, kept alive between the programs rather than started by each.
wineserver -p
# Wine's own services start with the first program; the first test programs, started alongside
# them, sometimes hung, so a boot runs alone first.
"$wine" wineboot >/dev/null 2>&1

step "unit tests under Wine"
# Every suite the cross build leaves out, with its reason; every other suite runs here.
echo "suites not built for Windows:"
sed 's/^/  /' build-win/left-out-tests.txt
# Each area's suites make one program, which runs all its cases in one process under Wine
# (through scripts/wine-test.sh). Wine sometimes leaves a process spinning as it ends, after the
# program is done: such a program is stopped a minute after its summary, keeps the summary's
# result, and is listed here. A hang before the summary fails at the timeout.
export ZARVO_WINE_EXIT_HANGS="$wine_root/exit-hangs"
unit_tests=0
zarvo_ctest build-win -j "$jobs" --timeout 900 || unit_tests=$?
if [ -s "$ZARVO_WINE_EXIT_HANGS" ]; then
  echo "programs that hung as they ended, after their summary (Wine's exit hang), and were stopped:"
  sed 's/^/  /' "$ZARVO_WINE_EXIT_HANGS"
fi
[ "$unit_tests" -eq 0 ] || exit "$unit_tests"

step "the suites that cross threads again, under Wine's heap checks"
# What the Linux sanitizers cannot see: the Windows build's own runtime and Win32 paths between
# threads. Wine reports a block freed twice or never allocated, and memory written past a block or
# after it was freed, at the call that does it; a plain run crashes only when another thread
# happens to have taken the block first (once in about 50 runs). The editor's suite is left out:
# 143 s under the checks, against 27 s without.
ZARVO_WINE_HEAP_CHECK=1 zarvo_ctest build-win -j "$jobs" --timeout 900 -L threads -E '^test_editor-threads$'

step "the demo through Zarvo.dll under Wine, against the Linux render"
out="$wine_root/out"
mkdir -p "$out"
"$wine" build-win/tools/zarvo-inspect.exe build-win/plugin/Zarvo.dll | sed -n 1,12p
"$wine" build-win/tools/zarvo-render.exe build-win/plugin/Zarvo.dll --demo --rate 48000 --out "$out/demo-windows.wav"
build/tools/zarvo-render build/plugin/Zarvo.so --demo --rate 48000 --out "$out/demo-linux.wav" >/dev/null
build/tools/zarvo-wavcompare --tolerance "${ZARVO_RENDER_TOLERANCE:-1e-4}" "$out/demo-linux.wav" "$out/demo-windows.wav"

step "the ZarvoAax bundle's whole life cycle under Wine, against the Linux bundle"
# Blocks above 1024 samples, which the adapter splits.
"$wine" build-win/tools/zarvo-aax-host.exe "$bundle" --block 2048 --rate 48000 --out "$out/aax-windows.wav"
build/tools/zarvo-aax-host build/ZarvoAax.aaxplugin --block 2048 --rate 48000 --out "$out/aax-linux.wav" >/dev/null
build/tools/zarvo-wavcompare --tolerance "${ZARVO_RENDER_TOLERANCE:-1e-4}" "$out/aax-linux.wav" "$out/aax-windows.wav"

step "the editor's pages drawn under Wine, against the Linux pictures"
# Every page shot by zarvo-shot through Zarvo.so (on a private Xvfb of its own) and through
# Zarvo.dll under Wine, on an Xvfb larger than the editor; Wine's desktop takes its size from
# the display its server first sees, so the server starts again on this one. The kit's text is
# antialiased by each system's own rasteriser and its antialiased curves by GDI+'s: their edge
# pixels differ, layout, colours and images do not. Measured with Wine 8.0: 0.005 % to 0.74 % of
# a page's pixels differ by more than 16 levels in a channel (the pages with curve displays the
# most); a page fails above 1 %.
page_tolerance=16 page_max_fraction=0.01
cmake --build build -j "$jobs" --target zarvo-shot zarvo-imagecompare
# The pictures and where they differ stay in build-win/editor-pages.
shots=build-win/editor-pages
rm -rf "$shots" && mkdir -p "$shots"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$shots/display" 2>/dev/null &
wine_xvfb=$!
trap 'cleanup; kill "$wine_xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -s "$shots/display" ] && break; sleep 0.1; done
[ -s "$shots/display" ] || { echo "Xvfb did not start"; exit 1; }
display_number=$(head -n1 "$shots/display")
wineserver -k 2>/dev/null || true
wineserver -w
# The Linux pictures are taken while Wine takes its own (zarvo-shot there has an Xvfb of its own).
# Each side shoots every page in one run, clicking the tabs in turn: under Wine a run's start, with
# the editor's images decoded again, took seconds of each page's shot.
pages=$(build/tools/zarvo-shot --list-pages)
build/tools/zarvo-shot build/plugin/Zarvo.so --all-pages "$shots/linux-" </dev/null >/dev/null &
linux_shots=$!
DISPLAY=":$display_number" "$wine" build-win/tools/zarvo-shot.exe build-win/plugin/Zarvo.dll \
  --all-pages "$shots/windows-" </dev/null >/dev/null
wait "$linux_shots"
while read -r page caption; do
  echo -n "page $page ($caption): "
  build/tools/zarvo-imagecompare --tolerance "$page_tolerance" --max-fraction "$page_max_fraction" \
    --diff "$shots/difference-$page.png" "$shots/linux-$page.png" "$shots/windows-$page.png"
done <<<"$pages"

step "done"
