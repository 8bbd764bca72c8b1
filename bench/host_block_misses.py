#!/usr/bin/env python3
"""Per function: what one extra host block costs, from two callgrind runs of zarvo_host_block_cost.

    valgrind --tool=callgrind --instr-atstart=no --cache-sim=yes --branch-sim=yes \
        --callgrind-out-file=small.out build/bench/zarvo_host_block_cost 32
    (the same at 256 into large.out)
    bench/host_block_misses.py small.out large.out [--inclusive] [--sort D1mr] [--rows 30]

Prints each function's count at the small size minus that at the large, divided by the blocks
the small size has more (1536 - 192 for 32 against 256), so a row reads "per extra host block".
Lines missed in I1 or D1 per extra block are the footprint a host block brings back into the
first-level caches; a function whose count grows with the block count is where to look.
"""
import argparse
import re
import subprocess
import sys

SAMPLES = 49152  # the second zarvo_host_block_cost renders
EVENTS = ["Ir", "I1mr", "D1mr", "D1mw", "Bcm", "Bim"]


def load(path, inclusive):
    out = subprocess.run(
        ["callgrind_annotate", "--auto=no", "--threshold=100", "--show=" + ",".join(EVENTS),
         "--inclusive=" + ("yes" if inclusive else "no"), path],
        capture_output=True, text=True, check=True).stdout
    block = re.search(r"zarvo_host_block_cost (\d+)", out)
    counts = {}
    row = re.compile(r"^\s*((?:[\d,]+|\.)(?:\s+\([^)]*\))?\s+){%d}(\S.*)$" % len(EVENTS))
    for line in out.splitlines():
        m = row.match(line)
        if not m or "PROGRAM TOTALS" in line:
            continue
        numbers = re.findall(r"([\d,]+|\.)(?:\s+\([^)]*\))?\s+", line[:m.start(2)])
        # The object in brackets differs between builds; the function does not.
        name = re.sub(r"\s*\[[^\]]*\]$", "", m.group(2))
        values = [0 if v == "." else int(v.replace(",", "")) for v in numbers[:len(EVENTS)]]
        previous = counts.get(name, [0] * len(EVENTS))
        counts[name] = [a + b for a, b in zip(previous, values)]
    return (int(block.group(1)) if block else None), counts


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("small")
    parser.add_argument("large")
    parser.add_argument("--inclusive", action="store_true", help="count callees with their callers")
    parser.add_argument("--sort", default="I1mr", choices=EVENTS)
    parser.add_argument("--rows", type=int, default=30)
    args = parser.parse_args()

    small_block, small = load(args.small, args.inclusive)
    large_block, large = load(args.large, args.inclusive)
    if not small_block or not large_block or small_block >= large_block:
        sys.exit("host_block_misses: give the smaller block size's run first (both from zarvo_host_block_cost)")
    extra = SAMPLES // small_block - SAMPLES // large_block

    rows = []
    for name in set(small) | set(large):
        a = small.get(name, [0] * len(EVENTS))
        b = large.get(name, [0] * len(EVENTS))
        rows.append(([(x - y) / extra for x, y in zip(a, b)], name))
    totals = [sum(r[0][i] for r in rows) for i in range(len(EVENTS))] if not args.inclusive else None
    key = EVENTS.index(args.sort)
    rows.sort(key=lambda r: r[0][key], reverse=True)

    print(f"per extra host block ({small_block} against {large_block}: {extra} blocks more)")
    print("".join(f"{e:>9}" for e in EVENTS) + "  function")
    if totals:
        print("".join(f"{v:9.1f}" for v in totals) + "  (all)")
    for values, name in rows[:args.rows]:
        print("".join(f"{v:9.1f}" for v in values) + "  " + name[:140])


if __name__ == "__main__":
    main()
