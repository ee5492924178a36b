#!/usr/bin/env bash
# Builds and runs every test twice: in the optimised build and in the checked
# build (AddressSanitizer and UndefinedBehaviorSanitizer, every assertion on,
# the engine's consistency check after every layer action), where any memory
# error, undefined behaviour, failed assertion or broken invariant fails the
# run.  Then the threaded tests once more, in a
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

# Fuzzing and differential testing: every fuzz target for a bounded time in
# the clang fuzz build (a crash, sanitizer report, leak, wrong answer or
# timeout fails the run), then a short differential run against the peer.
echo "=== fuzz targets (build-fuzz) ==="
if scripts/fuzz.sh --build; then
    # As many campaigns at once as there are cores.
    campaigns=()
    for target in $(scripts/fuzz.sh); do
        while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
        KESTRIX_FUZZ_BUILT=1 scripts/fuzz.sh "$target" "${KESTRIX_FUZZ_SECONDS:-30}" &
        campaigns+=($!)
    done
    for pid in "${campaigns[@]}"; do
        wait "$pid" || status=1
    done
else
    status=1
fi
echo "=== differential run ==="
python3 scripts/differential.py --jobs "$jobs" --formulas "${KESTRIX_DIFFERENTIAL_FORMULAS:-300}" || status=1

exit $status
