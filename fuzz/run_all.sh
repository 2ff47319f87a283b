#!/usr/bin/env bash
# Runs every fuzz target in the given build folder for FUZZ_SECONDS, seeded from
# fuzz/corpus/<target>/ when it exists. A finding fails the run.
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
seconds=${FUZZ_SECONDS:-60}
here=$(cd "$(dirname "$0")" && pwd)
found=0
for bin in "$build"/fuzz_*; do
  [ -x "$bin" ] || continue
  found=1
  name=$(basename "$bin")
  work=$(mktemp -d)
  if [ -d "$here/corpus/$name" ]; then cp -r "$here/corpus/$name/." "$work/"; fi
  echo "-- $name for ${seconds}s"
  (cd "$work" && "$bin" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 "$work" >"$work/log" 2>&1) || {
    tail -50 "$work/log"; echo "fuzz target $name found a fault"; exit 1; }
  tail -3 "$work/log"
  rm -rf "$work"
done
[ $found = 1 ] || echo "no fuzz targets built"
