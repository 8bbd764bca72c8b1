#!/usr/bin/env bash
# zarvo_ctest (scripts/deps.sh) over stand-in build folders: a run that finds no test fails; a
# run's skips, CTest's and GoogleTest's, are listed with their reasons under the stage's name.
set -u
source "$(cd "$(dirname "$0")/../../scripts" && pwd)/deps.sh"
set +e
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-ctest-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/build" "$work/empty"
cat > "$work/build/CTestTestfile.cmake" <<'TESTS'
add_test(program "/bin/sh" "-c" "echo '[ RUN      ] Midi.Sequencer'; echo 'midi.cpp:520: Skipped'; echo 'no ALSA sequencer'; echo '[  SKIPPED ] Midi.Sequencer (0 ms)'; echo '[  SKIPPED ] Midi.Sequencer'")
add_test(needs_display "/bin/sh" "-c" "exit 77")
set_tests_properties(needs_display PROPERTIES SKIP_RETURN_CODE 77)
TESTS
: > "$work/empty/CTestTestfile.cmake"
failures=0
# expect <name> <status: 0 or "fails"> <what did not run, one line each, ";" between> <arguments...>
expect() {
  local name=$1 expected=$2 listed
  listed=$(tr ';' '\n' <<<"$3" | sed '/^$/d')
  shift 3
  : > "$work/not-run"
  (set -o pipefail; ZARVO_NOT_RUN="$work/not-run" ZARVO_STAGE=stage zarvo_ctest "$@") > "$work/output" 2>&1
  local status=$? problems=""
  if [ "$expected" = fails ]; then
    [ "$status" -ne 0 ] || problems+=" passed;"
  else
    [ "$status" -eq "$expected" ] || problems+=" status $status, not $expected;"
  fi
  [ "$(cat "$work/not-run")" = "$listed" ] || problems+=" listed as not run: $(tr '\n' ';' < "$work/not-run");"
  if [ -z "$problems" ]; then
    echo "ok   $name"
  else
    echo "FAIL $name:$problems"
    sed 's/^/  | /' "$work/output"
    failures=$((failures + 1))
  fi
}
expect "a run whose tests pass and skip" 0 \
  "stage: Midi.Sequencer: no ALSA sequencer;stage: needs_display (Skipped)" "$work/build"
expect "a run that matches no test" fails "" "$work/build" -R nothing
expect "a folder without tests" fails "" "$work/empty"
[ "$failures" -eq 0 ]
