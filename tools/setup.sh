#!/usr/bin/env bash
# Installs the Debian packages that a make target needs, and nothing that is
# already there: with everything present it only asks dpkg once.
#
#   tools/setup.sh LEVEL...
#     run     build and run the program
#     test    the test suite and the sanitizer pass (includes run)
#     fuzz    the fuzzing pass (includes run)
#     bench   the benchmarks (includes run)
#     tables  regenerating the statistical tables
#     lint    make format and make lint
#     ci      everything .ci/run does (test and fuzz)
#
# As root, or with sudo that needs no password, missing packages are installed
# with apt-get; otherwise it stops with the command to run. KESTRELON_SKIP_SETUP=1
# skips every check (for machines set up some other way).
set -euo pipefail

[ -n "${KESTRELON_SKIP_SETUP:-}" ] && exit 0

run_packages=(cmake make g++)
test_packages=(libgtest-dev python3 python3-gemmi dssp libball1.5-data time freesasa tm-align)
fuzz_packages=(clang libclang-rt-14-dev)
bench_packages=(python3 libball1.5-data strace)
lint_packages=(cmake make g++ clang-format clang-tidy)
tables_packages=(python3 python3-gemmi theseus-examples freesasa tm-align python3-prody-tests
                 python-biopython-doc pymol-data)

[ $# -gt 0 ] || set -- run
wanted=()
for level in "$@"; do
  case "$level" in
    run)    wanted+=("${run_packages[@]}") ;;
    test)   wanted+=("${run_packages[@]}" "${test_packages[@]}") ;;
    fuzz)   wanted+=("${run_packages[@]}" "${fuzz_packages[@]}") ;;
    bench)  wanted+=("${run_packages[@]}" "${bench_packages[@]}") ;;
    tables) wanted+=("${tables_packages[@]}") ;;
    lint)   wanted+=("${lint_packages[@]}") ;;
    ci)     wanted+=("${run_packages[@]}" "${test_packages[@]}" "${fuzz_packages[@]}") ;;
    *) echo "setup: unknown level '$level' (run, test, fuzz, bench, tables, lint, ci)" >&2; exit 2 ;;
  esac
done
mapfile -t wanted < <(printf '%s\n' "${wanted[@]}" | sort -u)

if ! command -v dpkg-query >/dev/null 2>&1; then
  echo "setup: not a Debian system; make sure these (or their equivalents) are installed:" \
       "${wanted[*]}" >&2
  exit 0
fi

# One dpkg query for all of them; a package dpkg has never seen is not listed.
installed=$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "${wanted[@]}" 2>/dev/null |
            awk '$1 == "installed" { print $2 }' || true)
missing=()
for p in "${wanted[@]}"; do
  grep -qxF -- "$p" <<<"$installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: install them with:" \
       "sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]} (apt-get; this can take a minute)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# The lock timeout lets two set-ups started together on one machine wait for each other.
apt_options=(-o DPkg::Lock::Timeout=600)
if ! "${as_root[@]}" apt-get "${apt_options[@]}" update -qq >"$log" 2>&1 ||
   ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
       apt-get "${apt_options[@]}" install -y -qq "${missing[@]}" >>"$log" 2>&1; then
  cat "$log" >&2
  echo "setup: apt-get failed; run by hand:" \
       "apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "setup: installed ${missing[*]}"
