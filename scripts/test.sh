#!/usr/bin/env bash
# Builds and runs every test twice: in the optimised build and in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, where any memory error or
# undefined behaviour fails the run.  Then the threaded tests once more, in a
# ThreadSanitizer build of just the library and those tests, where any data
# race fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
jobs=$(kestrix_jobs)
status=0
for kind in release sanitize; do
    dir=build; [ "$kind" = sanitize ] && dir=build-sanitize
    echo "=== $kind build ($dir) ==="
    scripts/build.sh "$kind"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    if ! ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 900; then
        status=1
    fi
done
echo "=== thread build (build-tsan) ==="
scripts/build.sh tsan test_portfolio
# The large truth suite adds no thread interleavings the others lack.
if ! TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    build-tsan/test_portfolio --gtest_filter=-PortfolioTruth.Threshold*; then
    status=1
fi
exit $status
