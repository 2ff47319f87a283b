#!/usr/bin/env bash
# Runs every benchmark binary in the given build folder.
set -euo pipefail
build=${1:?build folder}
for bin in "$build"/bench_*; do
  [ -x "$bin" ] || continue
  echo "-- $(basename "$bin")"
  "$bin"
done
