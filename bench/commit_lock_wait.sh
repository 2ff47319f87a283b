#!/usr/bin/env bash
# How long runs wait for the commit lock when many commit into one directory at once: RUNS runs
# on different inputs (copies of the examples under their own names) started together in one
# directory, round after round. Each run's lock calls are traced (strace, flock only); a run's
# wait is the time from its first try to the one that got the lock. Prints each round's longest
# and median wait, then the longest of all: the figure the lock's notice and deadline must lie
# far above (src/output_file.cpp).
# usage (from the repository root):
#   bench/commit_lock_wait.sh BINARY [RUNS=64] [ROUNDS=5] [LIBRARY=none]
# SAME=1 in the environment makes every input a copy of 1ubq_A, so that the runs reach their
# commits closer together.
set -euo pipefail
binary=$(realpath "${1:?kestrelon binary}")
runs=${2:-64}
rounds=${3:-5}
library=${4:-none}
[ "$library" = none ] || library=$(realpath "$library")
command -v strace >/dev/null || { echo "commit_lock_wait: strace is missing (Debian package strace)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelon-lockwait-XXXXXX")
trap 'rm -rf "$work"' EXIT
examples=(1ubq_A 1hpv_A 5eep_A 4ZHL_U)
[ -z "${SAME:-}" ] || examples=(1ubq_A)
mkdir "$work/models" "$work/traces"
for ((i = 0; i < runs; i++)); do
  cp "examples/${examples[i % ${#examples[@]}]}.pxml" "$work/models/model$i.pxml"
done

overall=0
for ((round = 1; round <= rounds; round++)); do
  rm -f "$work"/traces/* "$work"/models/*.en "$work"/models/*.pdb
  for ((i = 0; i < runs; i++)); do
    strace -f --seccomp-bpf -qq -e trace=flock -e signal=none -ttt -o "$work/traces/$i" \
      "$binary" "$work/models/model$i.pxml" "$library" >/dev/null 2>&1 &
  done
  wait
  # The first flock call of each trace and the one that returned 0, in microseconds.
  stats=$(for t in "$work"/traces/*; do
            awk '/flock\(/ { split($2, s, "."); t = (s[1] % 100000) * 1000000 + s[2]
                              if (first == "") first = t
                              if ($0 ~ /= 0$/) { got = t; exit } }
                 END { if (first != "" && got != "") print got - first }' "$t"
          done | sort -n)
  count=$(wc -l <<<"$stats")
  longest=$(tail -n 1 <<<"$stats")
  median=$(sed -n "$(( (count + 1) / 2 ))p" <<<"$stats")
  awk -v r="$round" -v n="$count" -v l="$longest" -v m="$median" \
    'BEGIN { printf "round %d: %d runs, longest wait %.3f ms, median %.3f ms\n", r, n, l / 1000, m / 1000 }'
  (( longest > overall )) && overall=$longest
done
awk -v l="$overall" 'BEGIN { printf "longest wait of all: %.3f ms\n", l / 1000 }'
