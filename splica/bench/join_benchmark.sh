#!/usr/bin/env bash
# Joins two 512 MiB files with splica and with cat, several times each, and prints the wall-clock times,
# the throughputs, their ratio and the peak resident set of each program.
#     join_benchmark.sh SPLICA MEASURE [RUNS]
# SPLICA is the program under test, MEASURE the splica_measure helper built beside it. The files are
# written under /tmp and removed at the end.
set -euo pipefail

splica=$1
measure=$2
runs=${3:-5}
size_mib=512

work=$(mktemp -d /tmp/splica-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/a"
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/b"
total_mib=$((2 * size_mib))

# One timed run: prints "seconds peak_kib". Earlier output is flushed to disk first, so that one run's
# write-back does not land in the next one's time.
run_once() {
    rm -f "$work/out"
    sync
    "$@"
}

# Untimed warm-up: the first runs after the inputs were written pay for their write-back.
run_once cat "$work/a" "$work/b" >"$work/out"
run_once "$splica" "$work/a" "$work/b" "$work/out"

declare -A times rss
for ((i = 0; i < runs; ++i)); do
    read -r t k < <(run_once "$measure" -o "$work/out" cat "$work/a" "$work/b")
    times[cat]+="$t "; rss[cat]+="$k "
    read -r t k < <(run_once "$measure" "$splica" "$work/a" "$work/b" "$work/out")
    times[splica]+="$t "; rss[splica]+="$k "
done
cat "$work/a" "$work/b" | cmp -s - "$work/out" || { echo "splica's output differs from cat's" >&2; exit 1; }

printf 'a\n' >"$work/tiny1"
printf 'b\n' >"$work/tiny2"
read -r _ tiny_rss < <("$measure" "$splica" "$work/tiny1" "$work/tiny2" "$work/tiny-out")

best() { tr ' ' '\n' <<<"$1" | grep . | sort -n | head -1; }
median() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
most() { tr ' ' '\n' <<<"$1" | grep . | sort -n | tail -1; }

echo "joining 2 x $size_mib MiB under $work, $runs runs each (times are whole-process wall clock)"
for tool in cat splica; do
    b=$(best "${times[$tool]}")
    m=$(median "${times[$tool]}")
    awk -v tool="$tool" -v b="$b" -v m="$m" -v mib="$total_mib" -v all="${times[$tool]}" -v k="$(most "${rss[$tool]}")" \
        'BEGIN {printf "%-7s best %.3f s (%.0f MiB/s), median %.3f s (%.0f MiB/s), runs: %s, peak RSS %d KiB\n",
                tool, b, mib / b, m, mib / m, all, k}'
done
awk -v cb="$(best "${times[cat]}")" -v sb="$(best "${times[splica]}")" \
    -v cm="$(median "${times[cat]}")" -v sm="$(median "${times[splica]}")" \
    'BEGIN {printf "throughput splica/cat: best %.2f, median %.2f (goal: at least 0.70)\n", cb / sb, cm / sm}'
echo "splica peak RSS: $(most "${rss[splica]}") KiB joining 1 GiB, $tiny_rss KiB joining 4 bytes (goal: under 8192 KiB)"
