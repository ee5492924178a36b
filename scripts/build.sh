#!/usr/bin/env bash
# Builds the optimised library and commands into build/.
#   scripts/build.sh            optimised build in build/ (everything: tests, microbenchmarks)
#   scripts/build.sh sanitize   checked build in build-sanitize/: AddressSanitizer + UBSan, assertions on
#                               and the engine's consistency check after every layer action
#   scripts/build.sh tsan TARGET...   ThreadSanitizer build of the named targets in build-tsan/
#   scripts/build.sh examples   only kestrix and its library, in build/ (no tests, no benchmarks)
# $JOBS sets the number of parallel compile jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kind=${1:-release}
target=()
case "$kind" in
    sanitize)
        kestrix_deps
        dir=build-sanitize
        # Line tables (-g1) are all a sanitizer report needs, and they build
        # in three quarters of the time of full debug information.  The same
        # build is the checked one (KESTRIX_CHECKED: no NDEBUG, so every
        # assertion runs, and the engine checks its own consistency), which
        # costs CI one build instead of two.
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=ON -DKESTRIX_CHECKED=ON -DKESTRIX_TESTS=ON
               -DKESTRIX_BENCHMARKS=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1") ;;
    examples)
        kestrix_deps examples
        dir=build
        flags=(-DCMAKE_BUILD_TYPE=Release -DKESTRIX_TESTS=OFF -DKESTRIX_BENCHMARKS=OFF)
        target=(--target kestrix_cli) ;;
    tsan)
        kestrix_deps
        dir=build-tsan
        flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_TSAN=ON -DKESTRIX_TESTS=ON -DKESTRIX_BENCHMARKS=OFF)
        shift
        for t in "$@"; do target+=(--target "$t"); done ;;
    release)
        kestrix_deps
        dir=build
        flags=(-DCMAKE_BUILD_TYPE=Release -DKESTRIX_TESTS=ON -DKESTRIX_BENCHMARKS=ON) ;;
    *)
        echo "usage: scripts/build.sh [release|sanitize|examples|tsan TARGET...]" >&2
        exit 2 ;;
esac
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(kestrix_jobs)" "${target[@]}"
