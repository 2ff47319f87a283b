#!/usr/bin/env bash
# Many runs side by side, as `xargs -P` or a batch scheduler starts them: N copies of one input
# scored at once, with the default thread count and with KESTRELON_THREADS=1 in turn, round
# after round, so that a change of machine load falls on both alike. Prints each round's wall
# time of the whole group and the ratio default / one thread (the default must not be slower).
# usage (from the repository root):
#   bench/side_by_side.sh BINARY [RUNS=8] [ROUNDS=5] [INPUT=examples/4ZHL_U.pxml] [LIBRARY]
# LIBRARY: a converted rotamer library (tools/rotlib/convert_bbdep.py); `none` (the default) uses the
# fallback rotamers.
set -euo pipefail
binary=$(realpath "${1:?kestrelon binary}")
runs=${2:-8}
rounds=${3:-5}
input=$(realpath "${4:-examples/4ZHL_U.pxml}")
library=${5:-none}
[ "$library" = none ] || library=$(realpath "$library")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 "$runs"); do cp "$input" "$work/in$i.pxml"; done

# Wall seconds of one group of side-by-side runs with the given thread setting ("" = default).
group() {
  local setting=$1 start end
  start=$(date +%s.%N)
  for i in $(seq 1 "$runs"); do
    if [ -n "$setting" ]; then
      KESTRELON_THREADS=$setting "$binary" "$work/in$i.pxml" "$library" >/dev/null 2>&1 &
    else
      env -u KESTRELON_THREADS "$binary" "$work/in$i.pxml" "$library" >/dev/null 2>&1 &
    fi
  done
  wait
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.3f", $2 - $1}'
}

echo "$runs runs side by side of $(basename "$input") (library $(basename "$library")), $(nproc) CPUs, $rounds rounds"
printf "%6s %10s %10s %7s\n" round default one ratio
total_default=0
total_one=0
for r in $(seq 1 "$rounds"); do
  d=$(group "")
  o=$(group 1)
  total_default=$(echo "$total_default $d" | awk '{print $1 + $2}')
  total_one=$(echo "$total_one $o" | awk '{print $1 + $2}')
  printf "%6s %10s %10s %7s\n" "$r" "$d" "$o" "$(echo "$d $o" | awk '{printf "%.3f", $1 / $2}')"
done
printf "%6s %10.3f %10.3f %7s\n" total "$total_default" "$total_one" \
  "$(echo "$total_default $total_one" | awk '{printf "%.3f", $1 / $2}')"
