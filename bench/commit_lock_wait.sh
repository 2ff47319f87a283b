#!/usr/bin/env bash
# Runs that commit into one directory at once, two measurements.
#
# The lock wait (the default): RUNS runs on inputs of their own (copies of the examples under
# their own names) started together in one directory, round after round. Each run's lock calls are
# traced (strace, flock only); a run's wait is the time from its first try to the moment it held
# the lock. Prints each round's longest and median wait, then the longest of all: the figure the
# lock's notice and deadline must lie far above (src/commit_lock.cpp).
#
# The crowd (CROWD=1): RUNS runs released at one moment in one directory, half of them on four
# shared inputs (each run on one of them with the other rotamer library than the run before it
# on that input, the two libraries giving different energies), the other half on inputs of their
# own. Each round has two passes per binary: a timed pass, untraced, and then a traced pass (as
# above) for the order in which runs got the lock, since tracing hundreds of runs slows them. Each
# pass prints: the crowd's wall time (first start to last end) and its slowest run; how many runs
# exited non-zero; the notices ("... the lock on the directory ...": lines, and runs that wrote
# one, and those that say another run or one that is not a run holds it); the unlocked commits
# ("... without the commit lock ..." lines); other standard error lines; the mixed pairs: shared
# inputs whose final pair is not one run's (the model file's "REMARK   6 Energy=" total is not the
# sum of the energies file's sixteen columns within six significant digits), with the own inputs'
# pairs checked alike; and the leftovers: files in the runs' directories besides the inputs and
# their pairs (temporaries, earlier copies kept aside). The traced pass adds how many runs
# that got the lock were overtaken by a later arrival (a run whose first try came later but that
# got the lock sooner), and the longest and median wait of those that got it. A summary per
# binary and pass ends it.
#
# The loop (LOOP=1): RUNS runs in one directory started as users score a folder, from a plain
# shell loop (each run put in the background as the loop reaches it, then a wait for them all),
# not released at one moment. Every tenth run is on one of a few shared inputs (ten runs to
# each), the rest on inputs of their own, all copies of 1ubq_A; the two libraries alternate
# between the runs on one input. One untraced pass per binary and round, with the crowd's
# figures, except that the slowest run gives way to how long the loop took to start them all.
#
# usage:
#   bench/commit_lock_wait.sh BINARY [RUNS] [ROUNDS] [LIBRARY=none]
# LIBRARY: the lock wait's rotamer library for every run (none: the fallback rotamers); with
# CROWD=1 or LOOP=1, the first of the two libraries, the second a copy with every chi1 turned by 120
# degrees (none: the two made here, below).
# From the environment (an argument, where given, wins):
#   BINARY=PATH     the kestrelon binary measured
#   RUNS=N          runs at once (64; with CROWD=1, 256; with LOOP=1, 1000)
#   ROUNDS=N        rounds (5; with CROWD=1 or LOOP=1, 3)
#   CROWD=1         the crowd instead of the lock wait
#   TRACE=0         with CROWD=1: the timed passes only, no traced pass
#   BASELINE=PATH   another binary measured in the same rounds, in the same setup; several may be
#                   given, separated by ':'. Each round runs every binary's pass in turn, the first
#                   to go moving on by one each round, so that all see the same machine state.
#   BUSY=N          N busy loops (sh) spinning from the first round to the end, then killed
#   LOAD=N          N more loops beside them, as other work (a build, say) loads a machine: each
#                   spins a moment, then starts a short process, over and over
#   DIRS=N          with CROWD=1: N crowds at once, each of RUNS runs in a directory of its own
#                   (the figures are the sum over all of them)
#   HOLD=S          with CROWD=1: before each pass, one run per directory on its first shared
#                   input is started and held S seconds between its two renames, so under the
#                   lock (strace inject on the first rename's return), and the crowd is released
#                   behind it once it holds the lock; its time, status and standard error count
#                   among the pass's
#   HOLD_RENAMED=1  the held run is a copy of the binary under another name (kestrel2)
#   COVER=1         with CROWD=1 and HOLD: before the held runs start, a reader takes a POSIX
#                   read lock on the whole of each directory (fcntl F_SETLK, F_RDLCK, bytes 0 to
#                   EOF, on the directory opened read-only) and keeps it to the end of the pass, as
#                   a user's tool reading the directory may: a lock that can hide the held run's
#                   mark, behind which no run may take the held run for one that is not a run
#   LOOP=1          the loop instead of the lock wait (with BASELINE, BUSY, LOAD and SLOW; none of
#                   CROWD, DIRS, HOLD, COVER, UNSHARE)
#   UNSHARE=1       with CROWD=1: every crowd run in a PID namespace of its own (unshare --pid
#                   --fork --mount-proc), as runs in containers sharing the folder (root only)
#   SLOW=1          the runs' directory on a slow disk: a 2 GiB ext4 image mounted with
#                   loop,sync,data=journal on a temporary mount point, unmounted and removed at the
#                   end however the script ends (root only; otherwise the script says so and uses
#                   TMPDIR's disk)
#   SAME=1          lock wait only: every input a copy of 1ubq_A, so that the runs reach their
#                   commits closer together
# The crowd's and the loop's libraries are made here: complete 20 x 37 x 37 rank-0 tables, chi
# angles all -60 in one and all 180 in the other. Everything made (TMPDIR scratch folder, image,
# mount, busy loops, readers, runs of an interrupted pass) goes when the script ends.
set -euo pipefail
# Each run, busy loop and strace in a process group of its own, so that an interrupted pass can
# be ended whole (a run without job control would also ignore SIGINT).
set -m

binary=${1:-${BINARY:-}}
[ -n "$binary" ] || { echo "commit_lock_wait: no binary (first argument or BINARY)" >&2; exit 2; }
crowd=${CROWD:-}
[ "$crowd" = 0 ] && crowd=
loop=${LOOP:-}
[ "$loop" = 0 ] && loop=
cover=${COVER:-}
[ "$cover" = 0 ] && cover=
if [ -n "$loop" ]; then
  runs=${2:-${RUNS:-1000}}
  rounds=${3:-${ROUNDS:-3}}
elif [ -n "$crowd" ]; then
  runs=${2:-${RUNS:-256}}
  rounds=${3:-${ROUNDS:-3}}
else
  runs=${2:-${RUNS:-64}}
  rounds=${3:-${ROUNDS:-5}}
fi
library=${4:-none}
[ "$library" = none ] || library=$(realpath "$library")
traced_pass=1
[ "${TRACE:-1}" = 0 ] && traced_pass=
busy=${BUSY:-0}
load=${LOAD:-0}
ndirs=${DIRS:-1}
hold=${HOLD:-0}
unshare_runs=()
if [ -n "${UNSHARE:-}" ] && [ "$UNSHARE" != 0 ]; then
  unshare_runs=(unshare --pid --fork --mount-proc)
fi
if [ -n "$loop" ]; then
  # The loop is one plain folder of runs, untraced: the crowd's other settings have no place in it.
  if [ -n "$crowd" ] || [ "$ndirs" != 1 ] || [ "$hold" != 0 ] || [ -n "$cover" ] || [ "${#unshare_runs[@]}" -ne 0 ]; then
    echo "commit_lock_wait: LOOP=1 takes none of CROWD, DIRS, HOLD, COVER, UNSHARE" >&2
    exit 2
  fi
  traced_pass=
fi
if [ -n "$cover" ]; then
  if [ -z "$crowd" ] || [ "$hold" = 0 ]; then
    echo "commit_lock_wait: COVER=1 needs CROWD=1 and HOLD" >&2
    exit 2
  fi
  command -v python3 >/dev/null || { echo "commit_lock_wait: python3 is missing (COVER=1's reader)" >&2; exit 1; }
fi

binaries=("$(realpath "$binary")")
if [ -n "${BASELINE:-}" ]; then
  IFS=: read -r -a others <<<"$BASELINE"
  for other in "${others[@]}"; do
    [ -z "$other" ] || binaries+=("$(realpath "$other")")
  done
fi
for b in "${binaries[@]}"; do
  [ -x "$b" ] || { echo "commit_lock_wait: $b is not an executable" >&2; exit 2; }
done
letters=(A B C D E F G H)
(( ${#binaries[@]} <= ${#letters[@]} )) || { echo "commit_lock_wait: at most ${#letters[@]} binaries" >&2; exit 2; }
if [ -n "$traced_pass" ] || { [ -z "$crowd" ] && [ -z "$loop" ]; } || [ "$hold" != 0 ]; then
  command -v strace >/dev/null || { echo "commit_lock_wait: strace is missing (Debian package strace)" >&2; exit 1; }
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrelon-lockwait-XXXXXX")
mounted=
busy_pids=()
pass_pids=()
reader_pids=()
cleanup() {
  set +e
  local pid
  for pid in "${pass_pids[@]}" "${reader_pids[@]}" "${busy_pids[@]}"; do kill -TERM -- "-$pid" 2>/dev/null; done
  for pid in "${pass_pids[@]}" "${reader_pids[@]}" "${busy_pids[@]}"; do wait "$pid" 2>/dev/null; done
  if [ -n "$mounted" ]; then
    local _
    for _ in 1 2 3 4 5; do
      umount "$mounted" 2>/dev/null && mounted= && break
      sleep 1
    done
    if [ -n "$mounted" ]; then
      echo "commit_lock_wait: $mounted is busy; detached lazily" >&2
      umount -l "$mounted" && mounted=
    fi
  fi
  [ -n "$mounted" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The directory the runs share: TMPDIR's disk, or the slow image.
dir=$work/runs
where="TMPDIR's disk ($(df --output=fstype "$work" | tail -n 1 | tr -d ' '))"
if [ -n "${SLOW:-}" ] && [ "$SLOW" != 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "SLOW=1 skipped: only root can mount the image; the runs use $where"
  elif ! command -v mkfs.ext4 >/dev/null; then
    echo "SLOW=1 skipped: mkfs.ext4 is missing (Debian package e2fsprogs); the runs use $where"
  else
    truncate -s 2G "$work/slow.img"
    mkfs.ext4 -q -F "$work/slow.img"
    mkdir "$work/mnt"
    mount -o loop,sync,data=journal "$work/slow.img" "$work/mnt"
    mounted=$work/mnt
    dir=$mounted/runs
    where="a 2 GiB ext4 image mounted loop,sync,data=journal"
  fi
fi
mkdir "$dir" "$work/pass"
examples=(1ubq_A 1hpv_A 5eep_A 4ZHL_U)
sources=$(dirname "$(realpath "$0")")/../examples

# True-or-false per pair, as "name whole" lines: whether the model file's "REMARK   6 Energy="
# total is the sum of the energies file's sixteen columns within half a unit in the sixth
# significant digit of each of them and of the total. Arguments: the pairs' input paths.
pairs_whole() {
  awk 'function half(v,   a, e) {
         if (v == 0) return 0
         a = v < 0 ? -v : v
         e = log(a) / log(10); e = (e < 0 && e != int(e)) ? int(e) - 1 : int(e)
         while (10 ^ (e + 1) <= a) e++
         while (10 ^ e > a) e--
         return 0.5 * 10 ^ (e - 5)
       }
       function whole(path,   line, n, i, f, count, sum, slack, total, remark) {
         count = 0; sum = 0; slack = 0
         while ((getline line < (path ".en")) > 0) {
           n = split(line, f, /[ \t\r\n]+/)
           for (i = 1; i <= n; i++) {
             if (f[i] == "") continue
             if (f[i] !~ /^[-+]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?$/) { count = -1000; break }
             count++; sum += f[i]; slack += half(f[i] + 0)
           }
         }
         close(path ".en")
         remark = "REMARK   6 Energy="
         line = ""
         if ((getline line < (path ".pdb")) <= 0) line = ""
         close(path ".pdb")
         if (count != 16 || index(line, remark) != 1) return 0
         total = substr(line, length(remark) + 1) + 0
         d = total - sum; if (d < 0) d = -d
         return d <= slack + half(total)
       }
       BEGIN { for (i = 1; i < ARGC; i++) print ARGV[i], whole(ARGV[i]) ? 1 : 0 }' "$@"
}

# Per trace file of a traced pass, "first got" in microseconds: the start of the run's first
# LOCK_EX try and the moment the one that succeeded returned (a blocking call traced as
# unfinished and resumed, or in one line with its duration). Nothing for a trace with no try.
lock_times() {
  awk 'function flush() { if (first != "") printf "%.0f %s\n", first, got == "" ? "-" : sprintf("%.0f", got) }
       function stamp(   i) { for (i = 1; i <= NF; i++) if ($i ~ /^[0-9]+\.[0-9]+$/) return i; return 0 }
       function micro(s,   p) { split(s, p, "."); return p[1] * 1000000 + p[2] }
       FILENAME != file { flush(); file = FILENAME; first = ""; got = ""; split("", pending) }
       /flock/ {
         k = stamp(); if (!k) next
         t = micro($k); pid = k > 1 ? $(k - 1) : "-"
         if ($0 ~ /resumed>/) {
           if (pid in pending) { delete pending[pid]; if (got == "" && $0 ~ /= 0 </) got = t }
           next
         }
         if ($0 !~ /flock\(.*LOCK_EX/) next
         if (first == "") first = t
         if ($0 ~ /<unfinished/) { pending[pid] = 1; next }
         if (got == "" && $0 ~ /= 0 </) { d = $NF; gsub(/[<>]/, "", d); got = t + d * 1000000 }
       }
       END { flush() }' "$@"
}

# From "first got" lines: "runs got overtaken most longest median", waits in microseconds:
# how many runs tried, how many got the lock, how many of those a later arrival overtook, the
# most later arrivals that overtook one run, and the longest and median wait.
order_stats() {
  awk '{ n++; first[n] = $1; got[n] = $2 }
       END {
         held = 0; overtaken = 0; most = 0
         for (i = 1; i <= n; i++) {
           if (got[i] == "-") continue
           held++; wait[held] = got[i] - first[i]
           by = 0
           for (j = 1; j <= n; j++)
             if (got[j] != "-" && first[j] > first[i] && got[j] + 0 < got[i] + 0) by++
           if (by) overtaken++
           if (by > most) most = by
         }
         # insertion sort is plenty for a few hundred waits
         for (i = 2; i <= held; i++) { w = wait[i]; for (j = i - 1; j >= 1 && wait[j] > w; j--) wait[j + 1] = wait[j]; wait[j + 1] = w }
         printf "%d %d %d %d %.0f %.0f\n", n, held, overtaken, most, held ? wait[held] : 0, held ? wait[int((held + 1) / 2)] : 0
       }'
}

strace_run=(strace -f --seccomp-bpf -qq -e trace=flock -e signal=none -ttt -T)

# The busy loops and the loops of other work, started once for the whole script.
start_load() {
  local k
  for ((k = 0; k < busy; k++)); do
    sh -c 'while :; do :; done' </dev/null >/dev/null 2>&1 &
    busy_pids+=($!)
  done
  for ((k = 0; k < load; k++)); do
    sh -c 'while :; do i=0; while [ $i -lt 3000 ]; do i=$((i + 1)); done; /bin/true; done' </dev/null >/dev/null 2>&1 &
    busy_pids+=($!)
  done
}

# ---------------------------------------------------------------------------------------------
# The lock wait: every run traced, started one after the other as fast as the shell goes.
lock_wait_round() {
  local bin=$1 round=$2 label=$3 index=$4 i
  rm -f "$work"/pass/* "$dir"/*.en "$dir"/*.pdb
  pass_pids=()
  for ((i = 0; i < runs; i++)); do
    "${strace_run[@]}" -o "$work/pass/trace.$i" "$bin" "$dir/model$i.pxml" "$library" </dev/null >/dev/null 2>&1 &
    pass_pids+=($!)
  done
  wait "${pass_pids[@]}" || true
  pass_pids=()
  local stats
  stats=$(lock_times "$work"/pass/trace.* | order_stats)
  local held longest median
  read -r _ held _ _ longest median <<<"$stats"
  awk -v r="$round" -v n="$held" -v l="$longest" -v m="$median" -v label="$label" \
    'BEGIN { printf "%sround %d: %d runs, longest wait %.3f ms, median %.3f ms\n", label, r, n, l / 1000, m / 1000 }'
  echo "$longest" >>"$work/longest.$index"
}

if [ -z "$crowd" ] && [ -z "$loop" ]; then
  names=("${examples[@]}")
  [ -z "${SAME:-}" ] || names=(1ubq_A)
  for ((i = 0; i < runs; i++)); do
    cp "$sources/${names[i % ${#names[@]}]}.pxml" "$dir/model$i.pxml"
  done
  start_load
  [ "${#binaries[@]}" -eq 1 ] || for ((b = 0; b < ${#binaries[@]}; b++)); do echo "${letters[b]} = ${binaries[b]}"; done
  for ((round = 1; round <= rounds; round++)); do
    for ((step = 0; step < ${#binaries[@]}; step++)); do
      b=$(( (round - 1 + step) % ${#binaries[@]} ))
      label=
      [ "${#binaries[@]}" -eq 1 ] || label="${letters[b]} "
      lock_wait_round "${binaries[b]}" "$round" "$label" "$b"
    done
  done
  for ((b = 0; b < ${#binaries[@]}; b++)); do
    label=
    [ "${#binaries[@]}" -eq 1 ] || label="${letters[b]} "
    sort -n "$work/longest.$b" | tail -n 1 |
      awk -v label="$label" '{ printf "%slongest wait of all: %.3f ms\n", label, $1 / 1000 }'
  done
  exit 0
fi

# ---------------------------------------------------------------------------------------------
# The crowd and the loop: their two libraries, then their inputs.
awk 'BEGIN { for (t = 0; t < 20; t++) for (phi = 0; phi < 37; phi++) for (psi = 0; psi < 37; psi++) {
               print t, phi, psi, 0, "1.0 -60 -60 -60 -60 0 0 0 0" > "'"$dir"'/chi_minus60.rotlib"
               print t, phi, psi, 0, "1.0 180 180 180 180 0 0 0 0" > "'"$dir"'/chi_180.rotlib" } }'
libraries=("$dir/chi_minus60.rotlib" "$dir/chi_180.rotlib")
# With a library given, the runs read and search a real one: it, and a copy with every chi1 turned
# by 120 degrees.
if [ "$library" != none ]; then
  awk '{ $6 = $6 + 120; if ($6 > 180) $6 -= 360; print }' "$library" >"$dir/turned.rotlib"
  libraries=("$library" "$dir/turned.rotlib")
fi

# The pair check must tell the libraries' pairs apart on every shared input, or a mixed pair
# could pass for whole.
checked=("${examples[@]}")
[ -z "$loop" ] || checked=(1ubq_A)
mkdir "$work/check"
for e in "${checked[@]}"; do
  for l in 0 1; do
    cp "$sources/$e.pxml" "$work/check/${e}_$l.pxml"
    "${binaries[0]}" "$work/check/${e}_$l.pxml" "${libraries[l]}" >/dev/null 2>"$work/check/err" ||
      { echo "commit_lock_wait: ${binaries[0]} failed on $e:" >&2; cat "$work/check/err" >&2; exit 1; }
  done
  cp "$work/check/${e}_0.pxml.en" "$work/check/${e}_x.pxml.en"
  cp "$work/check/${e}_1.pxml.pdb" "$work/check/${e}_x.pxml.pdb"
  cp "$work/check/${e}_1.pxml.en" "$work/check/${e}_y.pxml.en"
  cp "$work/check/${e}_0.pxml.pdb" "$work/check/${e}_y.pxml.pdb"
  verdict=$(pairs_whole "$work/check/${e}_0.pxml" "$work/check/${e}_1.pxml" "$work/check/${e}_x.pxml" \
                        "$work/check/${e}_y.pxml" | awk '{ printf "%s", $2 }')
  [ "$verdict" = 1100 ] || { echo "commit_lock_wait: the two libraries' pairs of $e are not told apart ($verdict)" >&2; exit 1; }
done
rm -rf "$work/check"

run_dirs=()
inputs=()
input_library=()
shared=()
own=()
if [ -n "$loop" ]; then
  # Run i: every tenth (i = 10 k) on shared input k % S, with S such that about ten runs share
  # each, and the libraries alternating between them; the others on inputs of their own.
  run_dirs=("$dir/loop")
  mkdir "$dir/loop"
  total=$runs
  shared_names=$(( ((runs + 9) / 10 + 9) / 10 ))
  for ((i = 0; i < total; i++)); do
    if (( i % 10 == 0 )); then
      k=$(( i / 10 ))
      name=shared$(( k % shared_names ))_1ubq_A.pxml
      [ -f "$dir/loop/$name" ] || { cp "$sources/1ubq_A.pxml" "$dir/loop/$name"; shared+=("$dir/loop/$name"); }
      input_library+=("${libraries[(k / shared_names) % 2]}")
    else
      name=own${i}_1ubq_A.pxml
      cp "$sources/1ubq_A.pxml" "$dir/loop/$name"
      own+=("$dir/loop/$name")
      input_library+=("${libraries[i % 2]}")
    fi
    inputs+=("$dir/loop/$name")
  done
else
  # Run j of DIRS * RUNS: index i = j % RUNS in directory j / RUNS. Run i: even i on shared input
  # (i / 2) % 4, odd i on an input of its own; the libraries alternate between the runs on one
  # input.
  for ((d = 0; d < ndirs; d++)); do
    run_dirs+=("$dir/crowd$d")
    mkdir "$dir/crowd$d"
  done
  total=$(( runs * ndirs ))
  for ((j = 0; j < total; j++)); do
    i=$(( j % runs ))
    at=${run_dirs[j / runs]}
    if (( i % 2 == 0 )); then
      k=$(( (i / 2) % 4 ))
      name=shared${k}_${examples[k]}.pxml
      [ -f "$at/$name" ] || { cp "$sources/${examples[k]}.pxml" "$at/$name"; shared+=("$at/$name"); }
      input_library+=("${libraries[(i / 8) % 2]}")
    else
      e=${examples[(i / 2) % 4]}
      name=own${i}_$e.pxml
      cp "$sources/$e.pxml" "$at/$name"
      own+=("$at/$name")
      input_library+=("${libraries[(i / 2) % 2]}")
    fi
    inputs+=("$at/$name")
  done
fi
# Any other name a pass leaves in its directories is a leftover: a temporary, a kept earlier copy.
for p in "${shared[@]}" "${own[@]}"; do
  printf '%s\n%s.en\n%s.pdb\n' "${p##*/}" "${p##*/}" "${p##*/}"
done >"$work/kept"
held_runs=0
[ "$hold" = 0 ] || held_runs=$ndirs
expected=$(( total + held_runs ))

# The held runs' binaries: each binary itself, or a copy of it under another name.
held_binaries=()
for ((b = 0; b < ${#binaries[@]}; b++)); do
  if [ -n "${HOLD_RENAMED:-}" ] && [ "$HOLD_RENAMED" != 0 ]; then
    mkdir "$work/renamed$b"
    cp "${binaries[b]}" "$work/renamed$b/kestrel2"
    held_binaries+=("$work/renamed$b/kestrel2")
  else
    held_binaries+=("${binaries[b]}")
  fi
done

mkfifo "$work/gate"

# One run of a pass, its figures written as "start end status" (microseconds) to time.ID, its
# standard error to err.ID and, when traced, its lock calls to trace.ID.
crowd_run() {
  local id=$1 traced=$2 start end status=0
  shift 2
  start=$EPOCHREALTIME
  if [ -n "$traced" ]; then
    "${strace_run[@]}" -o "$work/pass/trace.$id" "$@" </dev/null >/dev/null 2>"$work/pass/err.$id" || status=$?
  else
    "$@" </dev/null >/dev/null 2>"$work/pass/err.$id" || status=$?
  fi
  end=$EPOCHREALTIME
  echo "${start//[.,]/} ${end//[.,]/} $status" >"$work/pass/time.$id"
}

# COVER=1's reader: a POSIX read lock on the whole of each directory, taken as a user's tool may
# take one (lockf's LOCK_SH on a descriptor opened read-only is fcntl F_SETLK with F_RDLCK from
# byte 0 to EOF), held until the reader is killed. Back once /proc/locks shows every such lock.
start_reader() {
  local d inode waited=0
  python3 -c '
import fcntl, os, signal, sys
fds = [os.open(d, os.O_RDONLY) for d in sys.argv[2:]]
for fd in fds:
    fcntl.lockf(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
open(sys.argv[1], "w").close()
signal.pause()' "$work/pass/reader" "${run_dirs[@]}" </dev/null >/dev/null &
  reader_pids=($!)
  until [ -e "$work/pass/reader" ]; do
    if ! kill -0 "${reader_pids[0]}" 2>/dev/null || (( ++waited >= 200 )); then
      echo "commit_lock_wait: the reader never took its locks" >&2
      exit 1
    fi
    sleep 0.05
  done
  for d in "${run_dirs[@]}"; do
    inode=$(stat -c %i "$d")
    grep -Eq "^[0-9]+: POSIX +ADVISORY +READ +${reader_pids[0]} [0-9a-f]+:[0-9a-f]+:$inode 0 EOF\$" /proc/locks ||
      { echo "commit_lock_wait: /proc/locks shows no POSIX read lock of the reader on $d" >&2; exit 1; }
  done
}

stop_reader() {
  local pid
  for pid in "${reader_pids[@]}"; do
    kill -TERM -- "-$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  reader_pids=()
}

# One pass: every run waits at the gate (a FIFO it opens for reading) until all are there, then
# all go at once (behind the held runs, with HOLD; and those behind the reader, with COVER).
crowd_pass() {
  local b=$1 traced=$2 j d gate
  local bin=${binaries[b]}
  for d in "${run_dirs[@]}"; do find "$d" -maxdepth 1 -type f ! -name '*.pxml' -delete; done
  rm -f "$work"/pass/*
  : >"$work/pass/ready"
  pass_pids=()
  [ -z "$cover" ] || start_reader
  if [ "$hold" != 0 ]; then
    for ((d = 0; d < ndirs; d++)); do
      crowd_run "held$d" "" strace -f -qq -o /dev/null -e trace=rename -e signal=none \
        -e inject=rename:delay_exit=$(( hold * 1000000 )):when=1 \
        "${held_binaries[b]}" "${inputs[d * runs]}" "${libraries[1]}" &
      pass_pids+=($!)
    done
    # Released once every held run holds its directory's lock (nothing else takes it yet).
    local waited=0
    for d in "${run_dirs[@]}"; do
      while flock -n "$d" true; do
        sleep 0.05
        (( ++waited < 6000 )) || { echo "commit_lock_wait: a held run never took the lock" >&2; exit 1; }
      done
    done
  fi
  for ((j = 0; j < total; j++)); do
    (
      printf x >>"$work/pass/ready"
      : <"$work/gate"
      crowd_run "$j" "$traced" "${unshare_runs[@]}" "$bin" "${inputs[j]}" "${input_library[j]}"
    ) &
    pass_pids+=($!)
  done
  while (( $(stat -c %s "$work/pass/ready") < total )); do sleep 0.01; done
  # Opened for reading and writing, the FIFO does not block here and lets every reader through.
  exec {gate}<>"$work/gate"
  wait "${pass_pids[@]}" || true
  exec {gate}>&-
  pass_pids=()
  stop_reader
}

# One pass of the loop, as a user scores a folder: each run put in the background as the loop
# reaches it, then a wait for all (one pid at a time, for each run's status). Its figures, "wall
# starting failed" (microseconds), go to the file loop: the start of each run is not known
# closely enough to time runs one by one.
loop_pass() {
  local bin=${binaries[$1]} i pid start started end failed=0
  find "${run_dirs[0]}" -maxdepth 1 -type f ! -name '*.pxml' -delete
  rm -f "$work"/pass/*
  pass_pids=()
  start=$EPOCHREALTIME
  for ((i = 0; i < total; i++)); do
    "$bin" "${inputs[i]}" "${input_library[i]}" </dev/null >/dev/null 2>"$work/pass/err.$i" &
    pass_pids+=($!)
  done
  started=$EPOCHREALTIME
  for pid in "${pass_pids[@]}"; do wait "$pid" || failed=$((failed + 1)); done
  end=$EPOCHREALTIME
  pass_pids=()
  echo "$(( ${end//[.,]/} - ${start//[.,]/} )) $(( ${started//[.,]/} - ${start//[.,]/} )) $failed" >"$work/pass/loop"
}

# The figures of the pass just run, one line of fields:
# wall slowest failed notices noticeRuns unlocked other strangers runsNamed mixed missing ownBroken
#   leftovers [tried held overtaken most longest median]
# (for the loop, slowest is the time the loop took to start every run)
pass_figures() {
  local traced=$1 times errs pairs shared_bad own_bad
  if [ -n "$loop" ]; then
    times=$(cat "$work/pass/loop")
  else
    times=$(cat "$work"/pass/time.* | awk -v runs="$expected" '
              { if (NR == 1 || $1 < first) first = $1; if (NR == 1 || $2 > last) last = $2
                if ($2 - $1 > slowest) slowest = $2 - $1; if ($3 != 0) failed++ }
              END { printf "%.0f %.0f %d", last - first, slowest, failed + (runs - NR) }')
  fi
  errs=$(awk '/the lock on the directory/ { notices++; if (!(FILENAME in told)) { told[FILENAME] = 1; runs++ } }
              /the lock on the directory/ && /(which is|taken for one that is) not a run/ { strangers++ }
              /the lock on the directory/ && /another run/ { named++ }
              /without the commit lock/ { unlocked++ }
              !/the lock on the directory/ && !/without the commit lock/ { other++; if (other == 1) sample = $0 }
              END { printf "%d %d %d %d %d %d\n", notices, runs, unlocked, other, strangers, named; if (other) print sample > "/dev/stderr" }' \
           "$work"/pass/err.* 2>"$work/pass/sample")
  pairs=$(pairs_whole "${shared[@]}")
  shared_bad=$(awk '$2 == 0 { n++ } END { print n + 0 }' <<<"$pairs")
  missing=0
  for p in "${shared[@]}"; do [ -e "$p.en" ] || missing=$((missing + 1)); done
  own_bad=0
  [ "${#own[@]}" -eq 0 ] || own_bad=$(pairs_whole "${own[@]}" | awk '$2 == 0 { n++ } END { print n + 0 }')
  local leftovers
  leftovers=$(find "${run_dirs[@]}" -maxdepth 1 -type f -printf '%f\n' |
                awk 'NR == FNR { kept[$0] = 1; next } !($0 in kept) { n++ } END { print n + 0 }' "$work/kept" -)
  local order=
  [ -z "$traced" ] || order=$(lock_times "$work"/pass/trace.* | order_stats)
  echo "$times $errs $((shared_bad - missing)) $missing $own_bad $leftovers $order"
}

report_pass() {
  local label=$1 round=$2 kind=$3 figures=$4
  awk -v label="$label" -v round="$round" -v kind="$kind" -v shared="${#shared[@]}" -v f="$figures" -v second="$second" 'BEGIN {
    split(f, x, " ")
    line = sprintf("round %d %s %-6s wall %.2f s, %s %.2f s, exit!=0 %d, notices %d (%d runs; another run %d, not a run %d), unlocked %d, other stderr %d, mixed pairs %d of %d",
                   round, label, kind ":", x[1] / 1e6, second, x[2] / 1e6, x[3], x[4], x[5], x[9], x[8], x[6], x[7], x[10], shared)
    if (x[11]) line = line sprintf(" (%d missing)", x[11])
    if (x[12]) line = line sprintf(", own pairs not whole %d", x[12])
    line = line sprintf(", leftovers %d", x[13])
    if (x[14] != "") line = line sprintf("; %d of %d got the lock, %d overtaken by a later arrival (at most %d by one), wait longest %.3f s, median %.3f s",
                                        x[15], x[14], x[16], x[17], x[18] / 1e6, x[19] / 1e6)
    print line }'
  [ ! -s "$work/pass/sample" ] || echo "    first other stderr line: $(cat "$work/pass/sample")"
}

if [ -n "$loop" ]; then
  setup="loop of $runs runs"
  second="all started in"
  echo "loop: $runs runs started from a shell loop in one directory on $where; ${#shared[@]} shared inputs ($(( (runs + 9) / 10 )) runs), ${#own[@]} inputs of their own; rounds: $rounds; busy loops: $busy; other work: $load"
else
  setup="$ndirs x $runs runs"
  [ "$ndirs" = 1 ] && setup="$runs runs"
  [ "$hold" = 0 ] || setup="$setup behind a run held ${hold} s${HOLD_RENAMED:+ (renamed)}"
  [ -z "$cover" ] || setup="$setup under a reader's read lock on the directory"
  [ "${#unshare_runs[@]}" -eq 0 ] || setup="$setup, each in its own PID namespace"
  second="slowest run"
  echo "crowd: $setup, in $ndirs directory(ies) on $where; per directory ${#shared[@]} / $ndirs shared inputs ($(( (runs + 1) / 2 )) runs), $(( runs / 2 )) inputs of their own; rounds: $rounds; busy loops: $busy; other work: $load"
fi
for ((b = 0; b < ${#binaries[@]}; b++)); do echo "${letters[b]} = ${binaries[b]}"; done
start_load
kinds=(timed)
[ -z "$traced_pass" ] || kinds+=(traced)
for ((round = 1; round <= rounds; round++)); do
  for kind in "${kinds[@]}"; do
    for ((step = 0; step < ${#binaries[@]}; step++)); do
      b=$(( (round - 1 + step) % ${#binaries[@]} ))
      traced=
      [ "$kind" = timed ] || traced=1
      if [ -n "$loop" ]; then loop_pass "$b"; else crowd_pass "$b" "$traced"; fi
      figures=$(pass_figures "$traced")
      report_pass "${letters[b]}" "$round" "$kind" "$figures"
      echo "${letters[b]} $kind $figures" >>"$work/figures"
    done
  done
done

# Per binary and pass: times as mean (min-max), counts per round.
echo "summary ($setup, rounds: $rounds, $where, busy loops: $busy, other work: $load):"
for ((b = 0; b < ${#binaries[@]}; b++)); do
  for kind in "${kinds[@]}"; do
    awk -v who="${letters[b]}" -v kind="$kind" -v second="$second" '
      function add(list, v) { return list == "" ? v : list "," v }
      $1 == who && $2 == kind {
        n++; wall += $3; slow += $4
        if (n == 1 || $3 < wmin) wmin = $3; if ($3 > wmax) wmax = $3
        if (n == 1 || $4 < smin) smin = $4; if ($4 > smax) smax = $4
        failed = add(failed, $5); notices = add(notices, $6 "/" $7); unlocked = add(unlocked, $8)
        other = add(other, $9); strangers = add(strangers, $10); named = add(named, $11); mixed = add(mixed, $12)
        left = add(left, $15)
        if (NF >= 21) overtaken = add(overtaken, $18 "/" $17)
      }
      END {
        if (!n) exit
        printf "  %s %-6s wall %.2f s (%.2f-%.2f), %s %.2f s (%.2f-%.2f); per round: exit!=0 %s, notices/runs %s, another-run notices %s, not-a-run notices %s, unlocked %s, other %s, mixed %s, leftovers %s",
               who, kind, wall / n / 1e6, wmin / 1e6, wmax / 1e6, second, slow / n / 1e6, smin / 1e6, smax / 1e6, failed, notices, named, strangers, unlocked, other, mixed, left
        if (overtaken != "") printf ", overtaken/got lock %s", overtaken
        printf "\n"
      }' "$work/figures"
  done
done
