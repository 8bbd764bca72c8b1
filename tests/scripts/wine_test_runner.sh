#!/usr/bin/env bash
# scripts/wine-test.sh with a stand-in for Wine that runs shell scripts as "programs": a program
# that ends keeps its own status; one still running a while after its summary is stopped, keeps
# the summary's result and is reported; one that never printed a summary is not stopped by it;
# one still running a while after Wine reported its crash is stopped and fails, summary or not;
# one part of a program run in parts lists its cases and fails when it ran none; under Wine's heap
# checks, one whose heap Wine found faulty fails whatever its summary.
set -u
runner=$(cd "$(dirname "$0")/../../scripts" && pwd)/wine-test.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/zarvo-wine-runner.XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '#!/usr/bin/env bash\nexec bash "$@"\n' > "$work/wine"
chmod +x "$work/wine"

summary='echo "[==========] 2 tests from 1 test suite ran. (5 ms total)"'
# What Wine prints as it starts its debugger for an unhandled exception.
crash='echo "wine: Unhandled page fault on read access to FFFFFFFFFFFFFFFF at address 0000000170045A31 (thread 0024), starting debugger..."'
# name | the program | its expected status | whether it is reported as hung at exit
cases=(
  "passes|$summary; echo '[  PASSED  ] 2 tests.'; exit 0|0|no"
  "fails|$summary; echo '[  PASSED  ] 1 test.'; echo '[  FAILED  ] 1 test, listed below:'; exit 1|1|no"
  "crashes after passing|$summary; echo '[  PASSED  ] 2 tests.'; exit 3|3|no"
  "hangs after passing|$summary; printf '[  PASSED  ] 2 tests.\r\n'; exec sleep 30|0|yes"
  "hangs after failing|$summary; echo '[  PASSED  ] 1 test.'; echo '[  FAILED  ] 1 test, listed below:'; exec sleep 30|1|yes"
  "ends slowly without a summary|sleep 3; exit 0|0|no"
  "crashes, and the debugger holds it|$crash; exec sleep 30|1|no"
  "crashes as it ends, after passing, and the debugger holds it|$summary; echo '[  PASSED  ] 2 tests.'; $crash; exec sleep 30|1|no"
  "crashes, and the debugger ends it|$crash; echo 'Backtrace:'; exit 5|5|no"
)
failures=0
for case in "${cases[@]}"; do
  IFS='|' read -r name program expected hang <<<"$case"
  echo "$program" > "$work/program.sh"
  rm -f "$work/hangs"
  ZARVO_WINE_EXIT_GRACE=1 ZARVO_WINE_CRASH_GRACE=1 ZARVO_WINE_EXIT_HANGS="$work/hangs" bash "$runner" "$work/wine" "$work/program.sh" \
    > "$work/output" 2>&1
  status=$?
  reported=no
  [ -s "$work/hangs" ] && reported=yes
  if [ "$status" != "$expected" ] || [ "$reported" != "$hang" ]; then
    echo "FAIL $name: status $status (expected $expected), reported as hung: $reported (expected $hang)"
    sed 's/^/  | /' "$work/output"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
done
# run_with_line <table> <variable=value>...: runs each case of the table (name | the program | its
# expected status | a line its output must hold) with the variables set, and counts the failures.
run_with_line() {
  local -n table=$1
  shift
  local case name program expected line status
  for case in "${table[@]}"; do
    IFS='|' read -r name program expected line <<<"$case"
    echo "$program" > "$work/program.sh"
    env "$@" bash "$runner" "$work/wine" "$work/program.sh" > "$work/output" 2>&1
    status=$?
    if [ "$status" != "$expected" ] || ! grep -q -F "$line" "$work/output"; then
      echo "FAIL $name: status $status (expected $expected), or no line \"$line\""
      sed 's/^/  | /' "$work/output"
      failures=$((failures + 1))
    else
      echo "ok   $name"
    fi
  done
}
# One part of a program run in parts: it lists its count of cases, and fails when it ran none.
parts=(
  "a part that ran cases|$summary; echo '[  PASSED  ] 2 tests.'; exit 0|0|part 2 of 3: 2 cases ran"
  "a part that ran no case|echo '[==========] 0 tests from 0 test suites ran. (0 ms total)'; echo '[  PASSED  ] 0 tests.'|1|this part ran no case"
  "a part that failed|$summary; echo '[  FAILED  ] 1 test, listed below:'; exit 1|1|part 2 of 3: 2 cases ran"
)
run_with_line parts GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=1
# Under Wine's heap checks: the program runs with them, and fails when Wine reports its heap faulty.
heap=(
  "a program with a sound heap|echo \"checks: \$WINEDEBUG\"; $summary; echo '[  PASSED  ] 2 tests.'|0|checks: -all,err+heap,warn+heap"
  "a program that freed a block twice|$summary; echo '0170:warn:heap:unsafe_block_from_ptr heap 0000000000B80000, block FEEEFEEEFEEEFEE6: invalid ptr alignment'; echo '[  PASSED  ] 2 tests.'|1|heap checks found faults"
  "a program whose heap was written past a block|echo '0024:err:heap:validate_used_block heap 0000000000B80000, block 0000000000B81230: invalid tail'; exit 0|1|heap checks found faults"
)
run_with_line heap ZARVO_WINE_HEAP_CHECK=1 WINEDEBUG=-all
[ "$failures" -eq 0 ]
