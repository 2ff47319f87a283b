#!/usr/bin/env bash
# Runs every benchmark binary in the given build folder; BENCH_LARGE=1 adds the L = 5000 input.
set -euo pipefail
build=${1:?build folder}
for bin in "$build"/bench_*; do
  [ -x "$bin" ] || continue
  echo "-- $(basename "$bin")"
  if [ "$(basename "$bin")" = bench_full_run ] && [ -n "${BENCH_LARGE:-}" ]; then
    "$bin" --large
  else
    "$bin"
  fi
done
