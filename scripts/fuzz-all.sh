#!/usr/bin/env bash
# Runs every libFuzzer harness of the fuzz build for a while, a few at a time on a few cores only,
# and prints a table: executions per second, corpus size, findings.
#   scripts/fuzz-all.sh [seconds per harness, 120] [harness names...: all when none]
# Environment: TSF_FUZZ_JOBS (3) harnesses at once, all on TSF_FUZZ_CPUS (the last three cores);
# TSF_FUZZ_OUT (build/fuzz/fuzz-runs/<time>) takes the new inputs, the findings and the logs;
# TSF_FUZZ_BIN (build/fuzz/fuzz) is where the fuzz_<name> programs are.
# The seed corpora are only read: a finding is added to fuzz/corpus/<name>/ by hand once it is fixed.
# Build first: cmake --preset fuzz && cmake --build --preset fuzz -j 3
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-120}
shift || true
jobs=${TSF_FUZZ_JOBS:-3}
cpus=${TSF_FUZZ_CPUS:-$(($(nproc) - jobs))-$(($(nproc) - 1))}
out=${TSF_FUZZ_OUT:-$root/build/fuzz/fuzz-runs/$(date -u +%Y%m%dT%H%M%S)}
bin=${TSF_FUZZ_BIN:-$root/build/fuzz/fuzz}
# A finding's stack names its functions only with a symbolizer.
ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)}
export ASAN_SYMBOLIZER_PATH

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for harness in "$bin"/fuzz_*; do
    [[ -x $harness ]] && names+=("${harness##*/fuzz_}")
  done
fi
if [[ ${#names[@]} -eq 0 ]]; then
  echo "no harness in $bin: build the fuzz preset first" >&2
  exit 2
fi
mkdir -p "$out"
echo "${#names[@]} harnesses, $seconds s each, $jobs at a time on cores $cpus; output in $out" >&2

run_one() {
  local name=$1 dir=$out/$1
  mkdir -p "$dir/new" "$dir/findings"
  # New inputs go to the first folder; the seeds are read from the second.
  taskset -c "$cpus" "$bin/fuzz_$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -print_funcs=0 -artifact_prefix="$dir/findings/" "$dir/new" "$root/fuzz/corpus/$name" \
    >"$dir/log" 2>&1 || true
}

running=0
for name in "${names[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$name" &
  running=$((running + 1))
done
wait || true

printf '%-28s %10s %8s %8s %10s  %s\n' harness exec/s seeds corpus new findings
for name in "${names[@]}"; do
  dir=$out/$name
  log=$dir/log
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # The last status line's "corp: <units>/<size>" is the corpus the run ended with.
  corpus=$(grep -ao 'corp: [0-9]*/[0-9A-Za-z]*' "$log" | tail -1 | sed 's/corp: //')
  seeds=$(find "$root/fuzz/corpus/$name" -type f | wc -l)
  added=$(find "$dir/new" -type f | wc -l)
  findings=$(find "$dir/findings" -type f -printf '%f ' 2>/dev/null)
  if [[ -z $execs ]] && ! grep -aq 'Done [0-9]* runs\|DONE' "$log"; then
    findings="${findings}(no final stats: see $log)"
  fi
  printf '%-28s %10s %8s %8s %10s  %s\n' "$name" "${execs:--}" "$seeds" "${corpus:--}" "$added" "${findings:-none}"
done
