#!/usr/bin/env bash
# Times the README's test command the way a small CI machine runs it: a clean clone, two cores
# (taskset), no compiler cache. Prints the time of each phase, the tests' time by label and the
# compile seconds of the heaviest translation units.
#   scripts/ci-time.sh [revision] [cpu-list]     (defaults: HEAD, 0,1)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rev=$(git -C "$root" rev-parse "${1:-HEAD}")
cpus=${2:-0,1}
work=$(mktemp -d /tmp/tsf-ci-time.XXXXXX)
trap 'rm -rf "$work"' EXIT

git clone -q --no-local "$root" "$work/src"
git -C "$work/src" checkout -q "$rev"
# The sibling shared/ folder CI lays beside the clone, when there is one.
[[ -d $root/../shared ]] && ln -s "$root/../shared" "$work/shared"

log=$work/run.log
start=$EPOCHREALTIME
set +e
(cd "$work/src" && CCACHE_DISABLE=1 CI=${CI:-true} taskset -c "$cpus" bash scripts/test.sh </dev/null 2>&1) |
  while IFS= read -r line; do printf '%s %s\n' "$EPOCHREALTIME" "$line"; done >"$log"
status=${PIPESTATUS[0]}
set -e
end=$EPOCHREALTIME

echo "== ci-time: ${rev:0:7} on cpus $cpus ($(nproc --all) in the machine), CCACHE_DISABLE=1"
# Phases: the test script marks each with a line starting "== ".
awk -v t0="$start" -v t1="$end" '
  function flush(now) { if (name != "") printf "  %-28s %8.1f s\n", name, now - since }
  { sub(/\r$/, "") }
  $2 == "==" { now = $1; flush(now); name = $0; sub(/^[^ ]+ == /, "", name); since = now; next }
  NR == 1 { name = "install check"; since = t0 }
  END { flush(t1) }' "$log"

# Compile and link seconds from each build folder's Ninja log (columns: start end mtime output hash).
for ninja_log in "$work"/src/build/*/.ninja_log; do
  [[ -f $ninja_log ]] || continue
  build=$(basename "$(dirname "$ninja_log")")
  # An edge with several outputs has one row per output, all with its start and end: count it once.
  awk -v build="$build" '
    NR > 1 && ($4 ~ /\.o$/ || !seen[$1 " " $2]++) {
      secs = ($2 - $1) / 1000
      if ($4 ~ /\.o$/) { compile += secs; units++ }
      else if ($4 ~ /(\.a|\.so|tovik-sf|_tests|_bench|fuzz_[a-z_]+|tsf_[a-z_]+)$/) link += secs
      else other += secs
      if ($2 > last) last = $2
    }
    END {
      printf "  build %-8s %d units, compile %.0f s of CPU, link %.0f s, other %.0f s, %.0f s from first step to last\n",
             build, units, compile, link, other, last / 1000
    }' "$ninja_log"
  echo "  heaviest units ($build):"
  awk 'NR > 1 && $4 ~ /\.o$/ { printf "%8.1f s  %s\n", ($2 - $1) / 1000, $4 }' "$ninja_log" | sort -rn | head -15
done

# ctest prints a label summary at the end of each run.
awk '/Label Time Summary:/ { show = 1; print "  tests by label (sum of test seconds):"; next }
     show && /^ *$/ { show = 0 }
     show { sub(/^[^ ]+ /, ""); print "   " $0 }' "$log"

lines=$(cd "$work/src" && git ls-files '*.cpp' '*.hpp' '*.def' | xargs cat | wc -l)
echo "  C++ lines (cpp, hpp, def): $lines"
printf '  total: %s s (%s)\n' "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", b - a }')" "$([[ $status == 0 ]] && echo passed || echo "FAILED, exit $status")"
if [[ $status != 0 ]]; then
  echo "  last lines of the run:"
  tail -40 "$log" | cut -d' ' -f2- | sed 's/^/    /'
fi
exit "$status"
