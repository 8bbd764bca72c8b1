#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest: wine-test.sh <wine> <program> [arguments...]
#
# Wine 8 can leave a process hanging as it ends, after the program is done. ExitProcess kills the
# process's other threads (Wine's own idle workers among them) and then runs the process's
# detach code. A thread killed while it held the spin lock of ntdll's wait-on-address queues
# leaves it held, and the ending thread spins for ever in RtlWakeAddressSingle. No code of ours
# runs on either side of that.
#
# So a program that printed GoogleTest's closing summary and is still running
# $ZARVO_WINE_EXIT_GRACE seconds later (default 60) is stopped. Its result is the one its summary
# gives, and the hang is reported on a line of its own. When $ZARVO_WINE_EXIT_HANGS names a file,
# the program's name is appended to it, so that the stage can list such programs at its end. A
# program that hangs before its summary is left to ctest's timeout and fails.
#
# A crash makes Wine start its debugger, which prints a backtrace and ends the program (the
# stage's prefix shows no crash dialog, which would wait for a click). A program still running
# $ZARVO_WINE_CRASH_GRACE seconds (default 60) after Wine reported its crash is stopped and fails,
# whatever its summary said.
#
# With $ZARVO_WINE_HEAP_CHECK set, the program runs under Wine's heap checks (every heap call
# checks the heap, and freed memory is filled with a pattern), and fails when Wine reports a fault
# in its heap: a block freed twice or never allocated, memory written past a block or after it
# was freed.
set -u
[ $# -ge 2 ] || { echo "usage: wine-test.sh <wine> <program> [arguments...]" >&2; exit 2; }
wine=$1 program=$2
shift 2
grace=${ZARVO_WINE_EXIT_GRACE:-60}
crash_grace=${ZARVO_WINE_CRASH_GRACE:-60}
output=$(mktemp "${TMPDIR:-/tmp}/zarvo-wine-test.XXXXXX")
trap 'rm -f "$output"' EXIT
[ -z "${ZARVO_WINE_HEAP_CHECK:-}" ] || export WINEDEBUG=-all,err+heap,warn+heap

# The output goes to a file, shown once the program is done: a Wine service the program starts
# (the desktop, the RPC server) inherits its output and may outlive it, and must not keep ctest's
# pipe open.
"$wine" "$program" "$@" > "$output" 2>&1 < /dev/null &
pid=$!
summary_at=
hung=
crash_at=
crashed=
while kill -0 "$pid" 2>/dev/null; do
  if [ -z "$crash_at" ]; then
    grep -a -q '^wine: Unhandled .*starting debugger' "$output" && crash_at=$SECONDS
  elif [ $((SECONDS - crash_at)) -ge "$crash_grace" ]; then
    crashed=1
    kill -KILL "$pid" 2>/dev/null
    break
  fi
  if [ -z "$summary_at" ]; then
    grep -a -q '^\[==========\] .* ran\.' "$output" && summary_at=$SECONDS
  elif [ -z "$crash_at" ] && [ $((SECONDS - summary_at)) -ge "$grace" ]; then
    hung=1
    kill -KILL "$pid" 2>/dev/null
  fi
  sleep 0.2
done
wait "$pid"
status=$?
cat "$output"
if [ -n "$crashed" ]; then
  echo "$(basename "$program"): crashed, and was still running ${crash_grace} s later (Wine's debugger); stopped"
  exit 1
fi
# One part of a program that ctest runs in parts (GoogleTest's shards): its count of cases is
# listed, and a part that ran none fails: the program no longer fills the parts it is run in.
if [ -n "${GTEST_TOTAL_SHARDS:-}" ]; then
  cases=$(sed -n 's/^\[==========\] \([0-9]*\) tests\? from .* ran\..*/\1/p' "$output" | tail -n1)
  echo "$(basename "$program") part $((${GTEST_SHARD_INDEX:-0} + 1)) of $GTEST_TOTAL_SHARDS: ${cases:-no} cases ran"
  if [ "${cases:-0}" -eq 0 ] && [ "$status" -eq 0 ] && [ -z "$hung" ]; then
    echo "$(basename "$program"): this part ran no case"
    exit 1
  fi
fi
if [ -n "${ZARVO_WINE_HEAP_CHECK:-}" ] && grep -a -q -E '^[0-9a-f]+:(warn|err):heap:' "$output"; then
  echo "$(basename "$program"): Wine's heap checks found faults (the heap lines above)"
  exit 1
fi
[ -n "$hung" ] || exit "$status"

name=$(basename "$program")
if grep -a -q '^\[  PASSED  \]' "$output" && ! grep -a -q '^\[  FAILED  \]' "$output"; then
  status=0
  echo "$name: every case passed, but the process had not ended ${grace} s later (Wine's exit hang); stopped"
else
  status=1
  echo "$name: cases failed, and the process had not ended ${grace} s after its summary (Wine's exit hang); stopped"
fi
[ -z "${ZARVO_WINE_EXIT_HANGS:-}" ] || echo "$name" >> "$ZARVO_WINE_EXIT_HANGS"
exit "$status"
