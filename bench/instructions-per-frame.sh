#!/bin/sh
# Instructions per frame of every timed run in a callgrind output of metering_bench (see the top
# of MeteringBench.cpp): each dump holds one run's counts between the start and the end of its
# timed loop, under the run's name and frame count. Where a run was repeated with more
# iterations, the dump with the most frames counts. Prints each processBlock (the products'
# block forms: a stereo pair in two SSE2 lanes, a lone high-pass two samples a step) next to its
# scalar plain loop of the same operations (PlainLoops.h) and to that plain loop with the block
# clock, and processBlock's ratio to each ("-" where a run is missing).
#   bench/instructions-per-frame.sh <callgrind output file>...
set -eu
[ $# -ge 1 ] || { echo "usage: $0 <callgrind output file>..." >&2; exit 2; }
awk '
    /^desc: Trigger: Client Request: / { sub (/^desc: Trigger: Client Request: /, ""); name = $1; frames = $2; sub (/frames=/, "", frames) }
    /^summary: / && name != "" { if (frames + 0 > most[name] + 0) { most[name] = frames; perFrame[name] = $2 / frames }; name = "" }
    function column (run) { return (run in perFrame) ? sprintf ("%8.1f", perFrame[run]) : sprintf ("%8s", "-") }
    function ratio (n, run) { return (run in perFrame) ? sprintf ("%7.3f", perFrame[n] / perFrame[run]) : sprintf ("%7s", "-") }
    END {
        for (n in perFrame)
        {
            if (n !~ /_ProcessBlock\//)
                continue
            plain = n; sub (/_ProcessBlock\//, "_PlainLoop/", plain)
            clocked = n; sub (/_ProcessBlock\//, "_PlainLoopClocked/", clocked)
            if (! (plain in perFrame) && ! (clocked in perFrame))
                continue
            row = n; sub (/^BM_/, "", row); sub (/_ProcessBlock/, "", row)
            printf "%-32s %8.1f %s %s %s %s\n", row, perFrame[n], column(plain), column(clocked), ratio(n, plain), ratio(n, clocked)
        }
    }' "$@" | sort | awk 'BEGIN { printf "%-32s %8s %8s %8s %7s %7s\n", "run", "process", "plain", "clocked", "ratio", "clocked" } { print }'
