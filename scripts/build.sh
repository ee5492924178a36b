#!/usr/bin/env bash
# Builds the optimised library and commands into build/.
#   scripts/build.sh            optimised build in build/
#   scripts/build.sh sanitize   AddressSanitizer + UBSan build in build-sanitize/
#   scripts/build.sh tsan TARGET...   ThreadSanitizer build of the named targets in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
kestrix_deps
kind=${1:-release}
targets=()
if [ "$kind" = sanitize ]; then
    dir=build-sanitize
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=ON)
elif [ "$kind" = tsan ]; then
    dir=build-tsan
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_TSAN=ON)
    shift
    for t in "$@"; do targets+=(--target "$t"); done
else
    dir=build
    flags=(-DCMAKE_BUILD_TYPE=Release)
fi
cmake -S . -B "$dir" "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(kestrix_jobs)" "${targets[@]}"
