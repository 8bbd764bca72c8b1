#!/bin/sh
# Runs one fuzzer for $FUZZ_SECONDS (default 20) over its seeds and the corpus it grows, and
# fails on any fault or when it got through fewer inputs than its minimum: a run that stalls
# tests nothing. The minimum is the fuzzer's own (default 1000 in 20 s), or $FUZZ_MIN_RUNS when
# set; a run shorter than 20 s needs its share of it. An input may take $FUZZ_TIMEOUT seconds
# (default 10). Prints, and keeps beside the corpus, how many it ran and how many a second, and
# beside that the inputs a second the fuzzer aims at when $FUZZ_AIM gives them (a figure below it
# is shown, not failed: it depends on the machine's load).
# Usage: run_fuzzer.sh <fuzzer> <work folder> <seed folder> [minimum in 20 s]
fuzzer=$1 work=$2 seeds=$3
seconds=${FUZZ_SECONDS:-20} least=${FUZZ_MIN_RUNS:-${4:-1000}} timeout=${FUZZ_TIMEOUT:-10} name=$(basename "$fuzzer")
[ "$seconds" -lt 20 ] && least=$((least * seconds / 20))
mkdir -p "$work" || exit 1
log="$work.log"
# The fuzzer's own folders go inside this one, which goes even when the fuzzer dies.
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
# Without the entropic schedule: its bookkeeping goes through every feature an input reaches, and
# an input that plays the whole plug-in reaches tens of thousands; the layout fuzzer spent 40% of
# its time there and got through a third as many inputs, with no more coverage in 20 s.
if ! TMPDIR="$scratch" "$fuzzer" -entropic=0 -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len=65536 "$work" "$seeds" >"$log" 2>&1; then
  tail -n 60 "$log"
  exit 1
fi
runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log" | tail -n 1)
rate=$((${runs:-0} / seconds))
aim=""
if [ -n "${FUZZ_AIM:-}" ]; then
  aim=" (aim $FUZZ_AIM/s)"
  [ "$rate" -lt "$FUZZ_AIM" ] && aim=" (aim $FUZZ_AIM/s: below it)"
fi
echo "$name: ${runs:-0} runs in $seconds s, $rate inputs/s$aim" | tee "$work.runs"
if [ "${runs:-0}" -lt "$least" ]; then
  echo "$name: fewer than $least runs"
  tail -n 20 "$log"
  exit 1
fi
