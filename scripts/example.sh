#!/usr/bin/env bash
# Builds the solver, then runs the kestrix command on the bundled examples:
# the full output for the smallest one, and for each example its answer and
# time next to the answer expected (examples/EXPECTED).
#   scripts/example.sh       (builds only kestrix: no tests, no benchmarks; $JOBS compile jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh examples
bin=build/kestrix

echo
echo "\$ $bin examples/small.cnf"
status=0
"$bin" examples/small.cnf || status=$?
echo "(exit status $status)"

echo
failed=0
while read -r name expected; do
    case "$name" in ''|'#'*) continue ;; esac
    status=0
    out=$("$bin" -verb=0 -no-model "examples/$name") || status=$?
    answer=$(sed -n 's/^s //p' <<<"$out")
    time=$(sed -n 's/^c total time: //p' <<<"$out")
    case "$answer" in SATISFIABLE) got=SAT ;; UNSATISFIABLE) got=UNSAT ;; *) got="$answer" ;; esac
    verdict=ok
    if [ "$got" != "$expected" ]; then verdict="WRONG (expected $expected)"; failed=1; fi
    printf '%-16s s %-14s exit %-3s %10s  %s\n' "$name" "$answer" "$status" "$time" "$verdict"
done < examples/EXPECTED

echo
echo "\$ gzip -c examples/queens8.cnf | $bin -verb=0 -no-model"
answer=$(gzip -c examples/queens8.cnf | "$bin" -verb=0 -no-model | grep '^s ' || true)
echo "$answer"
[ "$answer" = "s SATISFIABLE" ] || failed=1
exit $failed
