#!/usr/bin/env bash
# Builds the program of an earlier revision in a folder of its own and prints its binary's path.
# Usage: bench/build_baseline.sh REV [JOBS]   (from the repository root)
# The tree of REV is exported with git archive (no worktree to register or clean up) into
# build-bench-base/<commit>/src and built in build-bench-base/<commit>/build; a binary built
# earlier for the same commit is reused.
set -euo pipefail
rev=${1:?revision}
jobs=${2:-4}
commit=$(git rev-parse --verify --quiet "$rev^{commit}") || { echo "not a revision: $rev" >&2; exit 2; }
dir=build-bench-base/${commit:0:12}
binary=$dir/build/kestrelon
if [ ! -x "$binary" ]; then
  echo "building $rev (${commit:0:12}) in $dir" >&2
  rm -rf "$dir/src"
  mkdir -p "$dir/src"
  git archive "$commit" | tar -x -C "$dir/src"
  log=$dir/build.log
  if ! { cmake -S "$dir/src" -B "$dir/build" -DCMAKE_BUILD_TYPE=Release -DKESTRELON_TESTS=OFF &&
         cmake --build "$dir/build" -j "$jobs" --target kestrelon; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "building $rev failed; the whole log is in $log" >&2
    exit 1
  fi
fi
echo "$(cd "$dir/build" && pwd)/kestrelon"
