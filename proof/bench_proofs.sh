#!/usr/bin/env bash
# Writes and checks a proof for every UNSAT formula of the benchmark set's
# chosen classes, in each format: kestrix FORMULA PROOF (binary DRAT,
# --no-binary text DRAT, --lrat LRAT), then kestrix-check.  One line per
# formula and format: solve time, proof size, check time and verdict; the
# exit status is 1 when any proof was refused.
#
#   proof/bench_proofs.sh [--class easy|medium|hard]... [--limit SECONDS]
#                         [--bench-dir DIR] [--build DIR]
#
# Defaults: the easy and medium classes, 300 s per solve and per check,
# ../shared/bench (beside the main checkout from a worktree), build/.
set -euo pipefail
cd "$(dirname "$0")/.."

classes=()
limit=300
bench=../shared/bench
build=build
while [ $# -gt 0 ]; do
    case "$1" in
        --class) classes+=("$2"); shift 2 ;;
        --limit) limit=$2; shift 2 ;;
        --bench-dir) bench=$2; shift 2 ;;
        --build) build=$2; shift 2 ;;
        *) echo "usage: $0 [--class easy|medium|hard]... [--limit SECONDS] [--bench-dir DIR] [--build DIR]" >&2; exit 2 ;;
    esac
done
[ ${#classes[@]} -gt 0 ] || classes=(easy medium)
# From a git worktree the shared folder lies beside the main checkout.
if [ ! -f "$bench/MANIFEST" ] && common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    [ -f "$(dirname "$common")/../shared/bench/MANIFEST" ] && bench="$(dirname "$common")/../shared/bench"
fi
[ -f "$bench/MANIFEST" ] || { echo "no MANIFEST in $bench" >&2; exit 2; }
for program in kestrix kestrix-check; do
    [ -x "$build/$program" ] || { echo "$build/$program is missing (scripts/build.sh builds it)" >&2; exit 2; }
done

proof=$(mktemp /tmp/kestrix-proof-XXXXXX)
trap 'rm -f "$proof"' EXIT
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
refused=0
printf '%-42s %-11s %8s %12s %8s  %s\n' formula format solve-s bytes check-s verdict
while read -r path expected class _; do
    [ "$expected" = UNSAT ] || continue
    wanted=0
    for c in "${classes[@]}"; do [ "$class" = "$c" ] && wanted=1; done
    [ $wanted = 1 ] || continue
    for format in binary-drat text-drat lrat; do
        case $format in
            binary-drat) flags=(); check_flags=() ;;
            text-drat) flags=(--no-binary); check_flags=() ;;
            lrat) flags=(--lrat); check_flags=(--lrat) ;;
        esac
        t0=$(now)
        status=0
        timeout "$limit" "$build/kestrix" -q "${flags[@]}" "$bench/$path" "$proof" >/dev/null 2>&1 || status=$?
        t1=$(now)
        if [ $status != 20 ]; then
            printf '%-42s %-11s %8s %12s %8s  %s\n' "$path" $format "$(since "$t0" "$t1")" - - "not solved (exit $status)"
            continue
        fi
        bytes=$(stat -c %s "$proof")
        verdict=$(timeout "$limit" "$build/kestrix-check" "$bench/$path" "$proof" "${check_flags[@]}" 2>&1 | grep -v '^c ' | tr '\n' ' ') || true
        t2=$(now)
        case "$verdict" in *"NOT VERIFIED"*) refused=1 ;; "") verdict="no verdict within ${limit} s" ;; esac
        printf '%-42s %-11s %8s %12s %8s  %s\n' "$path" $format "$(since "$t0" "$t1")" "$bytes" \
            "$(since "$t1" "$t2")" "$verdict"
    done
done < <(grep -v '^#' "$bench/MANIFEST")
exit $refused
