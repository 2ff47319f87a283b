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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 "$runs"); do cp "$input" "$work/in$i.pxml"; done

# Wall seconds of one group of side-by-side runs of a binary with a thread setting ("" = default).
group() {
  local bin=$1 setting=$2 start end
  start=$(date +%s.%N)
  for i in $(seq 1 "$runs"); do
    if [ -n "$setting" ]; then
      env -u KESTRELON_EXACT_THREADS KESTRELON_THREADS="$setting" "$bin" "$work/in$i.pxml" "$library" >/dev/null 2>&1 &
    else
      env -u KESTRELON_EXACT_THREADS -u KESTRELON_THREADS "$bin" "$work/in$i.pxml" "$library" >/dev/null 2>&1 &
    fi
  done
  wait
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}

arm() {
  local name=${2:-default}
  [ "$1" = "$binary" ] || name="$name ($(basename "$1"))"
  echo "$name"
}
first=$(arm "$binary" "$setting")
second=$(arm "$against_binary" "$against")
[ "$first" != "$second" ] || second="$second, again"
echo "$runs run(s) side by side of $(basename "$input") (library $(basename "$library")), $(nproc) CPUs," \
     "$rounds rounds, load $(cut -d' ' -f1-4 /proc/loadavg) at the start"
echo "threads: $first against $second"
# One untimed group of each arm first, so that neither pays for a cold page cache in its first round.
group "$binary" "$setting" >/dev/null
group "$against_binary" "$against" >/dev/null
printf "%6s %10s %10s %7s\n" round first second ratio
total_first=0
total_second=0
ratios=()
for r in $(seq 1 "$rounds"); do
  a=$(group "$binary" "$setting")
  b=$(group "$against_binary" "$against")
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
