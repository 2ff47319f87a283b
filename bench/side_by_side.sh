#!/usr/bin/env bash
# Many runs side by side, as `xargs -P` or a batch scheduler starts them: N copies of one input
# scored at once by one arm, then by the other, round after round, so that a change of machine
# load falls on both alike. An arm is a binary and a thread setting: by default the default
# thread count against KESTRELON_THREADS=1, with one binary. Prints each round's wall time of
# the whole group per arm and their ratio, then the totals and the median ratio.
# usage (from the repository root):
#   bench/side_by_side.sh BINARY [RUNS=8] [ROUNDS=5] [INPUT=examples/4ZHL_U.pxml] [LIBRARY]
# LIBRARY: a converted rotamer library (tools/rotlib/convert_bbdep.py); `none` (the default) uses the
# fallback rotamers. From the environment:
#   SETTING=N          KESTRELON_THREADS of the first arm (unset: the default)
#   AGAINST=N          KESTRELON_THREADS of the second arm (1 unless given; empty: the default)
#   AGAINST_BINARY=B   the second arm's binary (BINARY unless given), e.g. an older build
#   EXACT=1            KESTRELON_EXACT_THREADS=1 in the first arm (the count whatever the load)
#   AGAINST_EXACT=1    the same in the second arm
#   CPUS=LIST          every run confined to these CPUs (taskset -c LIST), as a batch scheduler's
#                      CPU set confines a job
#   BUSY=LIST          one busy loop pinned to each of these CPUs for the whole comparison, warm-up
#                      included: load that the runs' CPUs may not share
set -euo pipefail
binary=$(realpath "${1:?kestrelon binary}")
runs=${2:-8}
rounds=${3:-5}
input=$(realpath "${4:-examples/4ZHL_U.pxml}")
library=${5:-none}
[ "$library" = none ] || library=$(realpath "$library")
setting=${SETTING:-}
against=${AGAINST-1}
against_binary=$(realpath "${AGAINST_BINARY:-$binary}")
exact=${EXACT:-}
against_exact=${AGAINST_EXACT:-}
cpus=${CPUS:-}
busy=${BUSY:-}
confine=()
[ -z "$cpus" ] || confine=(taskset -c "$cpus")
work=$(mktemp -d)
busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop_busy; rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
for i in $(seq 1 "$runs"); do cp "$input" "$work/in$i.pxml"; done
# The CPUs of a list such as 0-2,5, one a line.
cpu_list() {
  local part
  for part in ${1//,/ }; do
    if [[ $part == *-* ]]; then seq "${part%-*}" "${part#*-}"; else echo "$part"; fi
  done
}
if [ -n "$busy" ]; then
  for cpu in $(cpu_list "$busy"); do
    taskset -c "$cpu" bash -c 'while :; do :; done' &
    busy_pids+=($!)
  done
fi

# Wall seconds of one group of side-by-side runs of a binary with a thread setting ("" = default),
# exact or not. Waits for the runs alone, not for the busy loops.
group() {
  local bin=$1 setting=$2 exact_count=$3 start end i
  local settings=(-u KESTRELON_EXACT_THREADS -u KESTRELON_THREADS)
  [ -z "$setting" ] || settings+=(KESTRELON_THREADS="$setting")
  [ -z "$exact_count" ] || settings+=(KESTRELON_EXACT_THREADS=1)
  local pids=()
  start=$(date +%s.%N)
  for i in $(seq 1 "$runs"); do
    env "${settings[@]}" "${confine[@]}" "$bin" "$work/in$i.pxml" "$library" >/dev/null 2>&1 &
    pids+=($!)
  done
  wait "${pids[@]}"
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}

arm() {
  local name=${2:-default}
  [ -z "$3" ] || name="exact $name"
  [ "$1" = "$binary" ] || name="$name ($(basename "$1"))"
  echo "$name"
}
first=$(arm "$binary" "$setting" "$exact")
second=$(arm "$against_binary" "$against" "$against_exact")
[ "$first" != "$second" ] || second="$second, again"
echo "$runs run(s) side by side of $(basename "$input") (library $(basename "$library")), $(nproc) CPUs," \
     "$rounds rounds, load $(cut -d' ' -f1-4 /proc/loadavg) at the start"
echo "threads: $first against $second"
[ -z "$cpus" ] || echo "runs confined to CPUs $cpus"
[ -z "$busy" ] || echo "busy loops on CPUs $busy"
# One untimed group of each arm first, so that neither pays for a cold page cache in its first round.
group "$binary" "$setting" "$exact" >/dev/null
group "$against_binary" "$against" "$against_exact" >/dev/null
printf "%6s %10s %10s %7s\n" round first second ratio
total_first=0
total_second=0
ratios=()
for r in $(seq 1 "$rounds"); do
  a=$(group "$binary" "$setting" "$exact")
  b=$(group "$against_binary" "$against" "$against_exact")
  total_first=$(echo "$total_first $a" | awk '{print $1 + $2}')
  total_second=$(echo "$total_second $b" | awk '{print $1 + $2}')
  ratio=$(echo "$a $b" | awk '{printf "%.3f", $1 / $2}')
  ratios+=("$ratio")
  printf "%6s %10s %10s %7s\n" "$r" "$a" "$b" "$ratio"
done
printf "%6s %10.3f %10.3f %7s\n" total "$total_first" "$total_second" \
  "$(echo "$total_first $total_second" | awk '{printf "%.3f", $1 / $2}')"
printf "%6s %29s\n" median "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{v[NR] = $1}
  END {printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}')"
echo "load $(cut -d' ' -f1-4 /proc/loadavg) at the end"
