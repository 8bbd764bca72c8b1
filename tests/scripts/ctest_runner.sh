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
check() {
  if eval "$2"; then echo "ok   $1"; else echo "FAIL $1"; sed 's/^/  | /' "$work/output"; failures=$((failures + 1)); fi
}
# name | the run's arguments | its expected status | lines of the list of what did not run
cases=(
  "a run whose tests pass and skip|$work/build|0|stage: Midi.Sequencer: no ALSA sequencer;stage: needs_display (Skipped)"
  "a run that matches no test|$work/build -R nothing|fails|"
  "a folder without tests|$work/empty|fails|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r name arguments expected listed <<<"$case"
  : > "$work/not-run"
  # shellcheck disable=SC2086
  (set -o pipefail; ZARVO_NOT_RUN="$work/not-run" ZARVO_STAGE=stage zarvo_ctest $arguments) > "$work/output" 2>&1
  status=$?
  expected_list=$(tr ';' '\n' <<<"$listed" | sed '/^$/d')
  if [ "$expected" = fails ]; then
    check "$name: fails" '[ "$status" -ne 0 ]'
  else
    check "$name: status $expected" '[ "$status" -eq "$expected" ]'
  fi
  check "$name: not run as listed" '[ "$(cat "$work/not-run")" = "$expected_list" ]'
done
[ "$failures" -eq 0 ]
