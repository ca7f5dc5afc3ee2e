#!/usr/bin/env bash
# fuzz.sh SECONDS [JOBS] [TARGET...]: runs every fuzz target of the test tree
# (build-test/, as scripts/test.sh builds it) for SECONDS each, from its seeds
# and a corpus kept in build-test/fuzz-corpus/<target>/, JOBS targets at a
# time (default: the number of processors), and prints one line per target:
# its runs, its corpus, the lines it wrote besides libFuzzer's own (a
# target silences what it provokes, so that its speed is the reader's) and
# its findings. A finding (crash, leak, time-out,
# memory limit) is kept in build-test/fuzz-findings/<target>/ with the
# target's output beside it. With TARGET names, only those run.
# Exit status: 0 when no target found anything, 1 otherwise, 2 on misuse.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: scripts/fuzz.sh SECONDS [JOBS] [TARGET...]" >&2; exit 2; }
jobs=${2:-$(nproc)}
[[ $jobs =~ ^[0-9]+$ && $jobs -gt 0 ]] || { echo "fuzz.sh: JOBS must be a positive number" >&2; exit 2; }
shift $(( $# >= 2 ? 2 : 1 ))
bin=build-test/bin
[ -d "$bin" ] || { echo "fuzz.sh: no $bin: build the test tree first (scripts/test.sh)" >&2; exit 2; }

# Each target is named after its source file x_fuzz.cc; its seeds are in
# fuzz/x_fuzz/ beside it.
declare -A seeds
while IFS= read -r src; do
  t=$(basename "$src" .cc)
  seeds[$t]=$(dirname "$src")/fuzz/$t
done < <(find src tools -name '*_fuzz.cc' | sort)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < <(printf '%s\n' "${!seeds[@]}" | sort)

run_one() {  # TARGET [SEEDS]: one line "TARGET: runs N corpus N noise N findings N"
  local t=$1 seed_dir=${2:-} corpus=build-test/fuzz-corpus/$1 found=build-test/fuzz-findings/$1
  local log=$found/output.txt
  mkdir -p "$corpus" "$found"
  if [ ! -x "$bin/$t" ]; then
    echo "$t: not built"
    return
  fi
  [ -d "$seed_dir" ] || seed_dir=""
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$bin/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$found/" "$corpus" ${seed_dir:+"$seed_dir"} >"$log" 2>&1
  local status=$?
  local runs files findings noise
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  noise=$(grep -cvE '^(#[0-9]|INFO:|stat::|MS:|Done |Loaded |DONE|"|###### |==[0-9]+== |[[:space:]]*$|[[:space:]]NEW_FUNC)' "$log")
  files=$(find "$corpus" -type f | wc -l)
  findings=$(find "$found" -type f ! -name output.txt | wc -l)
  if [ "$findings" -eq 0 ] && [ "$status" -ne 0 ]; then findings="exit $status"; fi
  [ "$findings" = 0 ] && rm -f "$log"
  echo "$t: runs ${runs:-?} corpus $files noise $noise findings $findings"
}
export -f run_one
export seconds bin
for t in "${targets[@]}"; do echo "$t ${seeds[$t]:-}"; done |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$@"' run_one >build-test/fuzz-report.txt
sort build-test/fuzz-report.txt
awk '{ n++; runs += $3; if ($NF != "0" || $(NF-1) != "findings") bad++ }
     END { printf "%d targets, %d runs, %d with findings\n", n, runs, bad }' build-test/fuzz-report.txt
! grep -qv 'findings 0$' build-test/fuzz-report.txt
