#!/usr/bin/env bash
# Runs every benchmark binary in the given build folder (the whole-run table first).
# Settings, from the environment (make passes its command-line variables through):
#   BASELINE=PATH       an older kestrelon binary to run beside this build (paired runs, ratios)
#   BASELINE_REV=REV    build that git revision in build-bench-base/ and use its binary
#   BENCH_LARGE=1       add L = 10000 and the two stacked-copies inputs to the whole-run table
#   BENCH_RUNS=N        runs (pairs) per row of the whole-run table instead of the defaults
#   BENCH_LIBRARY=PATH  rotamer library for the whole runs (none: fallback rotamers; default: the
#                       Debian library, converted once into this run's scratch folder)
#   BENCH_SWEEP=1       add one rotamer sweep timed in process (this build only)
#   BENCH_ONLY=NAME     run only bench_NAME (for example full_run), or thread_targets or commit_lock_wait
#   LOCK_SLOW=1         commit_lock_wait's runs on a slow disk (root only; its SLOW=1)
#   LOCK_BUSY=N         commit_lock_wait's runs beside N busy loops (its BUSY=N)
#   LOCK_LOAD=N         and beside N loops of other work (its LOAD=N)
#   KESTRELON_THREADS   passed to every run as it is (unset when empty)
set -euo pipefail
build=${1:?build folder}
jobs=${JOBS:-4}
[ -n "${KESTRELON_THREADS:-}" ] || unset KESTRELON_THREADS

# Everything the benchmarks write (converted library, inputs, outputs, their own scratch
# folders through TMPDIR) stays in one folder of this run, removed however the run ends.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kestrelon-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
export TMPDIR=$scratch

# The real library, converted at most once and only for a benchmark that reads it; empty when
# it cannot be had (the benchmark then says it skipped).
converted=
convert_library() {
  local debian=/usr/share/BALL-1.5/rotamers/bbdep02.May.sortlib
  [ -z "$converted" ] && [ -f "$debian" ] && command -v python3 >/dev/null || return 0
  python3 tools/rotlib/convert_bbdep.py "$debian" "$scratch/bbdep02.rotlib" && converted=$scratch/bbdep02.rotlib
  return 0
}

full_run=()
baseline=
[ -n "${BENCH_LARGE:-}" ] && full_run+=(--large)
[ -n "${BENCH_RUNS:-}" ] && full_run+=(--runs "$BENCH_RUNS")
[ -n "${BENCH_SWEEP:-}" ] && full_run+=(--sweep)
if [ -n "${BASELINE:-}" ] && [ -n "${BASELINE_REV:-}" ]; then
  echo "give BASELINE or BASELINE_REV, not both" >&2
  exit 2
fi
if [ -n "${BASELINE_REV:-}" ]; then
  baseline=$(./bench/build_baseline.sh "$BASELINE_REV" "$jobs")
  short=$(git rev-parse --short "$BASELINE_REV^{commit}")
  label=$BASELINE_REV
  [ "${short#"$BASELINE_REV"}" = "$short" ] && label="$BASELINE_REV, $short"
  full_run+=(--baseline "$baseline" --baseline-label "$label")
elif [ -n "${BASELINE:-}" ]; then
  baseline=$BASELINE
  full_run+=(--baseline "$BASELINE")
fi
full_run+=(--label "$(git describe --always --dirty 2>/dev/null || echo 'this build')")

benches=("$build"/bench_full_run)
for bin in "$build"/bench_*; do
  [ "$bin" = "$build"/bench_full_run ] || benches+=("$bin")
done
for bin in "${benches[@]}"; do
  [ -x "$bin" ] || continue
  name=$(basename "$bin")
  [ -z "${BENCH_ONLY:-}" ] || [ "$name" = "bench_${BENCH_ONLY}" ] || continue
  echo "-- $name"
  if [ "$name" = bench_full_run ]; then
    library=${BENCH_LIBRARY:-}
    if [ -z "$library" ]; then
      convert_library
      library=${converted:-none}
    fi
    "$bin" "${full_run[@]}" --library "$library"
  elif [ "$name" = bench_rotamer_reader ]; then
    convert_library
    "$bin" ${converted:+"$converted"}
  elif [ "$name" = bench_thread_scaling ]; then
    convert_library
    "$bin" --library "${converted:-none}"
  else
    "$bin"
  fi
done

# How long runs wait for the commit lock, 64 at once in one directory: the figure the lock's
# notice and deadline lie far above. Then crowds of 256 and 512 runs released at once in one
# directory, half of them on shared inputs: wall time, slowest run, failures, notices, unlocked
# commits, mixed pairs, and (traced) runs overtaken by later arrivals. Each row again with the
# baseline binary, round by round.
if [ -z "${BENCH_ONLY:-}" ] || [ "$BENCH_ONLY" = commit_lock_wait ]; then
  echo "-- commit_lock_wait"
  if command -v strace >/dev/null; then
    lock=(BASELINE="$baseline" SLOW="${LOCK_SLOW:-}" BUSY="${LOCK_BUSY:-0}" LOAD="${LOCK_LOAD:-0}" RUNS= ROUNDS= TRACE=
          DIRS= HOLD= HOLD_RENAMED= UNSHARE= COVER= LOOP=)
    env "${lock[@]}" CROWD= ./bench/commit_lock_wait.sh "$build/kestrelon" 64 5
    for crowd in 256 512; do
      echo "-- commit_lock_wait, crowd of $crowd"
      env "${lock[@]}" CROWD=1 ./bench/commit_lock_wait.sh "$build/kestrelon" "$crowd" 3
    done
  else
    echo "skipped: strace (Debian package strace) is missing"
  fi
fi

# Whole runs side by side: a thread setting never makes a run slower (rows and targets in the
# script); the baseline's figures and the row against it only when there is a baseline.
if [ -z "${BENCH_ONLY:-}" ] || [ "$BENCH_ONLY" = thread_targets ]; then
  echo "-- thread_targets"
  convert_library
  ./bench/thread_targets.sh "$build/kestrelon" "${converted:-none}" "$baseline"
fi
