#!/usr/bin/env bash
# The rows that show a thread setting never makes a run slower, on 1ubq_A and 4ZHL_U with the
# given library, each a side-by-side comparison (bench/side_by_side.sh) whose arms take turns:
#   8 x (8 vs 1)             8 runs side by side with KESTRELON_THREADS=8 against =1 (target: at most 1.10)
#   1 x (32 vs 8)            one run at 32 threads against 8, on a quiet machine (target: at most 1.15)
#   set3 (default vs x3)     one run confined to the last 3 CPUs (taskset) while busy loops hold the
#   set3 (3 vs x3)           first 3: the default, and KESTRELON_THREADS=3, against an exact 3
#                            (KESTRELON_EXACT_THREADS=1) (target: at most 1.10; needs 6 CPUs)
#   set4 4 x (default vs 1)  4 runs side by side confined to the last 4 CPUs, the rest idle: the
#   set4 4 x (4 vs 1)        default, and KESTRELON_THREADS=4, against =1 (target: at most 1.10)
#   1 x (default, old)       one run with the setting unset, against BASELINE (target: 1 within noise)
# With a BASELINE binary (`make bench BASELINE=...` or BASELINE_REV=..., see bench/run_all.sh),
# every other row is run again with it in both arms, as the figure before; without one, those
# figures and the last row do not appear.
# Prints each comparison in full, then a summary: total times, ratios, the baseline's median ratio
# and the load (/proc/loadavg: averages, then running/total tasks) as each row began. Other work on
# the machine moves the figures: measure when it is quiet, and repeat.
# usage (from the repository root):
#   bench/thread_targets.sh BINARY LIBRARY [BASELINE] [ROUNDS=11]
set -euo pipefail
binary=$(realpath "${1:?kestrelon binary}")
library=${2:?converted rotamer library, or none}
baseline=${3:-}
[ -z "$baseline" ] || baseline=$(realpath "$baseline")
rounds=${4:-11}
here=$(dirname "$0")
cpus=$(nproc)

# One comparison of BIN against itself (or AGAINST_BINARY), printed; its totals and median kept.
compare() {
  local bin=$1 runs=$2 input=$3
  shift 3
  env "$@" "$here/side_by_side.sh" "$bin" "$runs" "$rounds" "examples/$input.pxml" "$library"
}

summary=()
# row NAME RUNS INPUT [VAR=VALUE...]: the comparison with this build and, given a baseline,
# with the baseline in both arms; one summary line with both medians.
row() {
  local name=$1 runs=$2 input=$3
  shift 3
  local out before=- before_total=-
  out=$(compare "$binary" "$runs" "$input" "$@")
  echo "$out"
  echo
  if [ -n "$baseline" ]; then
    local old
    old=$(compare "$baseline" "$runs" "$input" "$@" AGAINST_BINARY="$baseline")
    echo "(before: $(basename "$baseline"))"
    echo "$old"
    echo
    before=$(awk '$1 == "median" {print $2}' <<<"$old")
    before_total=$(awk '$1 == "total" {print $4}' <<<"$old")
  fi
  summary+=("$(printf "%-26s %-8s %s %7s %7s %7s   %s" "$name" "$input" \
    "$(awk '$1 == "total" {printf "%9s %9s %7s", $2, $3, $4}' <<<"$out")" \
    "$(awk '$1 == "median" {print $2}' <<<"$out")" "$before_total" "$before" \
    "$(sed -n 's/.*load \(.*\) at the start/\1/p' <<<"$out")")")
}

for input in 1ubq_A 4ZHL_U; do
  row "8 x (8 vs 1)" 8 "$input" SETTING=8 AGAINST=1
  row "1 x (32 vs 8)" 1 "$input" SETTING=32 AGAINST=8
  if [ "$cpus" -ge 6 ]; then
    set3=CPUS=$((cpus - 3))-$((cpus - 1))
    row "set3 (default vs x3)" 1 "$input" "$set3" BUSY=0-2 SETTING= AGAINST=3 AGAINST_EXACT=1
    row "set3 (3 vs x3)" 1 "$input" "$set3" BUSY=0-2 SETTING=3 AGAINST=3 AGAINST_EXACT=1
  else
    echo "(the set3 rows need 6 CPUs; this machine has $cpus)"
  fi
  if [ "$cpus" -ge 4 ]; then
    set4=CPUS=$((cpus - 4))-$((cpus - 1))
    row "set4 4 x (default vs 1)" 4 "$input" "$set4" SETTING= AGAINST=1
    row "set4 4 x (4 vs 1)" 4 "$input" "$set4" SETTING=4 AGAINST=1
  fi
  if [ -n "$baseline" ]; then
    out=$(compare "$binary" 1 "$input" SETTING= AGAINST= AGAINST_BINARY="$baseline")
    echo "$out"
    echo
    summary+=("$(printf "%-26s %-8s %s %7s %7s %7s   %s" "1 x (default, old)" "$input" \
      "$(awk '$1 == "total" {printf "%9s %9s %7s", $2, $3, $4}' <<<"$out")" \
      "$(awk '$1 == "median" {print $2}' <<<"$out")" - - \
      "$(sed -n 's/.*load \(.*\) at the start/\1/p' <<<"$out")")")
  fi
done
echo "Totals in seconds over the rounds; ratios first / second (the target reads the median);"
echo "before: the same row with the baseline binary in both arms, its total ratio and median (- without one)."
printf "%-26s %-8s %9s %9s %7s %7s %7s %7s   %s\n" row input first second total median b.total b.median \
  "load at the start"
printf '%s\n' "${summary[@]}"
