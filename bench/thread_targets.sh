#!/usr/bin/env bash
# The rows that show a thread setting never makes a run slower, on 1ubq_A and 4ZHL_U with the
# given library, each a side-by-side comparison (bench/side_by_side.sh) whose arms take turns:
#   8 x (8 vs 1)        8 runs side by side with KESTRELON_THREADS=8 against =1 (target: at most 1.10)
#   1 x (32 vs 8)       one run at 32 threads against 8, on a quiet machine (target: at most 1.15)
#   1 x (default, old)  one run with the setting unset, against BASELINE (target: 1 within noise)
# Prints each comparison in full, then a summary: total times, ratios, and the load (/proc/loadavg:
# averages, then running/total tasks) as each row began. Other work on the machine moves the
# figures: measure when it is quiet, and repeat.
# usage (from the repository root):
#   bench/thread_targets.sh BINARY LIBRARY [BASELINE] [ROUNDS=11]
set -euo pipefail
binary=$(realpath "${1:?kestrelon binary}")
library=${2:?converted rotamer library, or none}
baseline=${3:-}
rounds=${4:-11}
here=$(dirname "$0")

summary=()
# row NAME RUNS INPUT [VAR=VALUE...]: one comparison, printed, and its median ratio kept.
row() {
  local name=$1 runs=$2 input=$3
  shift 3
  local out
  out=$(env "$@" "$here/side_by_side.sh" "$binary" "$runs" "$rounds" "examples/$input.pxml" "$library")
  echo "$out"
  echo
  summary+=("$(printf "%-20s %-8s %s %7s   %s" "$name" "$input" \
    "$(awk '$1 == "total" {printf "%9s %9s %7s", $2, $3, $4}' <<<"$out")" \
    "$(awk '$1 == "median" {print $2}' <<<"$out")" \
    "$(sed -n 's/.*load \(.*\) at the start/\1/p' <<<"$out")")")
}

for input in 1ubq_A 4ZHL_U; do
  row "8 x (8 vs 1)" 8 "$input" SETTING=8 AGAINST=1
  row "1 x (32 vs 8)" 1 "$input" SETTING=32 AGAINST=8
  [ -z "$baseline" ] || row "1 x (default, old)" 1 "$input" SETTING= AGAINST= AGAINST_BINARY="$baseline"
done
echo "Totals in seconds over the rounds; ratios first / second (the target reads the median)."
printf "%-20s %-8s %9s %9s %7s %7s   %s\n" row input first second total median "load at the start"
printf '%s\n' "${summary[@]}"
