#!/usr/bin/env bash
# Prints where the build's time went, from Ninja's log: the slowest translation
# units, the slowest links, the compile time of each target and the totals.
#
#   scripts/build-times.sh [build folder] [count]     (defaults: build 20)
#
# Meaningful after a clean build without the compiler cache:
#   rm -rf build && CCACHE_DISABLE=1 scripts/build.sh && scripts/build-times.sh
# (cache hits take milliseconds and would hide the real cost). A step Ninja ran
# more than once counts with its latest run. The times are wall time per step:
# on a busy machine they are longer than the compiler's own CPU time (for that,
# run the build under /usr/bin/time and add user and system time). With unity
# builds a unit is a batch (unity/<target>/<folder>_<n>.cpp.o); the files of a
# batch are listed in that .cpp file under the build folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
count="${2:-20}"
log="$build/.ninja_log"
if [ ! -f "$log" ]; then
    echo "build-times.sh: no Ninja log at $log (build first: scripts/build.sh)" >&2
    exit 1
fi

steps="$(mktemp)"
trap 'rm -f "$steps"' EXIT

# .ninja_log v5 lines: start_ms end_ms mtime output hash; later lines replace
# earlier ones. A step with several outputs (moc, rcc) has one line per output
# with the same start, end and command hash: it counts once.
awk '
    /^#/ { next }
    { start[$4] = $1; end[$4] = $2; hash[$4] = $5 }
    END {
        for (out in end) {
            step = start[out] " " end[out] " " hash[out]
            if (step in seen) continue
            seen[step] = 1
            if (out ~ /\.(o|gch)$/) kind = "compile"
            else if (out ~ /\.a$/ || out ~ /\.so$/ || (out !~ /\.[a-z]+$/ && out !~ /_autogen\// && out !~ /CMakeFiles\//)) kind = "link"
            else kind = "other"
            printf "%s\t%.1f\t%s\n", kind, (end[out] - start[out]) / 1000, out
        }
    }' "$log" | sort -t "$(printf '\t')" -k2,2gr > "$steps"

echo "Slowest $count translation units (seconds):"
# (No `head` in these pipelines: with pipefail, the writer it cuts off would fail the script.)
awk -F '\t' -v n="$count" '$1 == "compile" && shown++ < n { printf "%8.1f  %s\n", $2, $3 }' "$steps"
echo
echo "Slowest links (seconds):"
awk -F '\t' '$1 == "link" && shown++ < 5 { printf "%8.1f  %s\n", $2, $3 }' "$steps"
echo
echo "Compile time by target (seconds, units):"
awk -F '\t' '$1 == "compile" {
        target = $3
        if (match(target, /CMakeFiles\/[^\/]+\.dir\//)) target = substr(target, RSTART + 11, RLENGTH - 16)
        else target = "(other)"
        t[target] += $2; n[target]++
    }
    END { for (x in t) printf "%8.1f  %4d  %s\n", t[x], n[x], x }' "$steps" | sort -k1,1gr | awk 'NR <= 12'
echo
awk -F '\t' '
    { total += $2; n[$1]++; t[$1] += $2 }
    END {
        printf "Total: %.0f s over %d steps (%.1f min on one core): compile %.0f s in %d units, link and archive %.0f s, other %.0f s\n",
               total, NR, total / 60, t["compile"], n["compile"], t["link"], t["other"]
    }' "$steps"
