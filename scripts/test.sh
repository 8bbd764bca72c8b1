#!/usr/bin/env bash
# Builds and runs every test: the plain build, the whole suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, the editor's real X11 window under Xvfb
# (plain and sanitized), the Windows build under Wine (scripts/windows.sh), a short run of every
# fuzzer, and the threaded tests under ThreadSanitizer.
#
# Each configuration is built once, and only with the targets its stages run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
zarvo_begin_tests

# Each stage's heading says the time so far; the time each stage took is listed at the end.
# What did not run (zarvo_ctest) is listed there too, stage by stage.
stage_name="" stage_started=$SECONDS stage_times=()
export ZARVO_NOT_RUN ZARVO_STAGE
ZARVO_NOT_RUN=$(mktemp)
end_stage() {
  if [ -n "$stage_name" ]; then
    stage_times+=("$(printf '%6d s  %s' $((SECONDS - stage_started)) "$stage_name")")
  fi
  stage_name=""
}
stage() {
  end_stage
  stage_name="$*" stage_started=$SECONDS ZARVO_STAGE="$*"
  echo; echo "=== $* ($((SECONDS - started)) s so far; $(df -h --output=avail . | tail -1 | tr -d ' ') free) ==="
}
# A stage that mostly waits (the X11 window tests: 17 s, 4 s of it busy) runs beside the next
# stage, which compiles: beside <heading> <command...>. Its output comes under its own heading
# once that stage is done (join_beside), and its failure fails the run there.
beside_pid="" beside_heading="" beside_log=""
beside() {
  beside_heading=$1 beside_log=$(mktemp)
  shift
  echo; echo "=== $beside_heading: runs beside the next stage; its output follows that stage's ==="
  (ZARVO_STAGE=$beside_heading
   from=$SECONDS status=0
   "$@" || status=$?
   echo "$((SECONDS - from))" > "$beside_log.took"
   exit "$status") > "$beside_log" 2>&1 &
  beside_pid=$!
}
join_beside() {
  local status=0
  wait "$beside_pid" || status=$?
  end_stage
  echo; echo "=== $beside_heading (ran beside the stage above; $((SECONDS - started)) s so far) ==="
  cat "$beside_log"
  stage_times+=("$(printf '%6d s  %s' "$(cat "$beside_log.took" 2>/dev/null || echo 0)" "$beside_heading (beside the stage before)")")
  rm -f "$beside_log" "$beside_log.took"
  beside_pid=""
  [ "$status" -eq 0 ] || { echo "$beside_heading failed"; exit "$status"; }
}
configure() { cmake -S . -B "$1" -G Ninja "${zarvo_cmake_launcher[@]}" "${@:2}" >/dev/null; }
# With ZARVO_PRUNE_BUILDS=1 (CI), a build folder goes once its last stage has run, so that a small
# disk holds one configuration at a time.
done_with() { [ "${ZARVO_PRUNE_BUILDS:-0}" = 1 ] && rm -rf "$1" || true; }

# A private X server for the editor's window tests; the tests open windows in it as a host does.
# Xvfb says its display number on the descriptor it is given once it takes clients; it does not
# reset between tests, so a test never meets a server that is restarting.
start_xvfb() {
  xvfb_display=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$xvfb_display" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill $beside_pid "$xvfb_pid" 2>/dev/null || true; rm -f "$xvfb_display" "$ZARVO_NOT_RUN"' EXIT
  for _ in $(seq 100); do [ -s "$xvfb_display" ] && break; sleep 0.1; done
  [ -s "$xvfb_display" ] || { echo "Xvfb did not start"; exit 1; }
  x11_display=":$(head -n1 "$xvfb_display")"
}
# One at a time: the tests read back pixels of their windows, and windows of tests running
# side by side on one screen would cover each other.
# Takes the build folder, then any environment the tests run with.
x11_tests() {
  local dir=$1; shift
  (export "$@" DISPLAY="$x11_display" ZARVO_REQUIRE_X11=1; zarvo_ctest "$dir" -j 1 -L x11 --timeout 900)
}

# Undefined behaviour fails a test as a memory fault does (the build does not recover from it
# either).
sanitizer_env=(ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
start_xvfb

stage "build and test"
configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZARVO_TESTS=ON -DZARVO_BENCH=ON -DZARVO_TEST_PROCESSES=PROGRAM
cmake --build build -j "$jobs"
zarvo_ctest build -j "$jobs" --timeout 600 -LE x11
# The README's install step, in a home of its own.
vst_home=$(mktemp -d)
(HOME=$vst_home; cmake --install build --prefix ~/.vst >/dev/null)
[ -f "$vst_home/.vst/Zarvo.so" ] || { echo "cmake --install put no Zarvo.so into ~/.vst"; exit 1; }
# A host's scan of the installed plug-in writes nothing into a fresh home; the README's step that
# makes the User Library lets the next instance make nothing more.
for round in scan library; do
  (HOME=$vst_home; unset XDG_DATA_HOME XDG_CONFIG_HOME; build/tools/zarvo-inspect ~/.vst/Zarvo.so >/dev/null)
  written=$(cd "$vst_home" && find . -mindepth 1 -not -path './.vst*' | sort | tr '\n' ' ')
  expected=$([ $round = scan ] || echo "./.local ./.local/share ./.local/share/Vardeko ./.local/share/Vardeko/Zarvo ")
  [ "$written" = "$expected" ] || { echo "an instance in a fresh home wrote: $written"; exit 1; }
  (HOME=$vst_home; mkdir -p ~/.local/share/Vardeko/Zarvo)
done
rm -rf "$vst_home"
# The sanitized builds run build/'s generators too (sanitized, the wavetable set took 12 s of CPU
# against 2, and compiling them 22 s more): they are kept when build/ goes.
host_tools=$PWD/build-host-tools
rm -rf "$host_tools" && mkdir -p "$host_tools"
sed -n 's/^set(\(ZARVO_HOST_[A-Z]*\) "\(.*\)")$/\1 \2/p' build/ZarvoHostTools.cmake | while read -r name path; do
  cp "$path" "$host_tools/"
  echo "set($name \"$host_tools/$(basename "$path")\")"
done > "$host_tools/ZarvoHostTools.cmake"
[ "$(grep -c '^set(' "$host_tools/ZarvoHostTools.cmake")" -eq 3 ] || { echo "build/ named no three generators"; exit 1; }
beside "the editor's X11 window under Xvfb" x11_tests build
stage "Windows: the cross build, its tests and the demo under Wine"
# Takes the generators and the Linux render it compares with from build/.
bash scripts/windows.sh
join_beside
done_with build-win
done_with build

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
# One clang build serves the sanitized suites and the fuzzers: the libraries compile once, with
# the fuzzers' coverage (the suites without it), and clang compiles it in two thirds of g++'s time.
CC=clang CXX=clang++ configure build-asan -DCMAKE_BUILD_TYPE=Debug -DZARVO_SANITIZE=ON -DZARVO_FUZZ=ON -DZARVO_BENCH=OFF \
  -DZARVO_HOST_TOOLS="$host_tools"
cmake --build build-asan -j "$jobs"
(export "${sanitizer_env[@]}"; zarvo_ctest build-asan -j "$jobs" --timeout 900 -LE 'x11|fuzz')
stage "fuzzers, briefly"
# Each fuzzer must get through its minimum of inputs (fuzz/run_fuzzer.sh); the counts are shown.
FUZZ_SECONDS="${FUZZ_SECONDS:-20}" zarvo_ctest build-asan -j "$jobs" -L fuzz --timeout 600
cat build-asan/fuzz/corpus/*.runs

beside "the editor's X11 window under Xvfb, sanitized" x11_tests build-asan "${sanitizer_env[@]}"
stage "ThreadSanitizer (tests that cross threads)"
# With clang as well: it compiles these in three quarters of g++'s time.
CC=clang CXX=clang++ configure build-tsan -DCMAKE_BUILD_TYPE=Debug -DZARVO_TSAN=ON -DZARVO_BENCH=OFF \
  -DZARVO_HOST_TOOLS="$host_tools"
cmake --build build-tsan -j "$jobs" --target zarvo_tests_threads
TSAN_OPTIONS=halt_on_error=1 zarvo_ctest build-tsan -j "$jobs" -L threads --timeout 900
done_with build-tsan
join_beside
done_with build-asan
done_with "$host_tools"

stage "done"
printf '%s\n' "${stage_times[@]}"
# Only cases that skip whatever the machine holds remain (the sequencer's need /dev/snd/seq,
# which a container may not offer); a missing tool of the test command fails its case.
if [ -s "$ZARVO_NOT_RUN" ]; then
  echo "not run:"
  sed 's/^/  /' "$ZARVO_NOT_RUN"
fi
ccache --show-stats 2>/dev/null | grep -E -i 'hits|misses' | head -4 || true
