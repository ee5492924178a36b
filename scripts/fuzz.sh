#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a clang build of its own (build-fuzz/).
#
#   scripts/fuzz.sh                         lists the targets, one name a line
#   scripts/fuzz.sh TARGET SECONDS [FLAGS]  fuzzes TARGET for SECONDS
#   scripts/fuzz.sh --build                 builds every target, runs none
#
# With KESTRIX_FUZZ_BUILT=1 a campaign uses the build as it is (so that
# several campaigns can run at once after one --build).
#
# A campaign starts from the target's corpus, fuzz/corpus/TARGET, and its
# dictionary fuzz/TARGET.dict; FLAGS go to libFuzzer as they are (e.g.
# -fork=4 for four processes).  An input that fails - a crash, a sanitizer
# report, a leak, a wrong answer, a timeout - is kept in the corpus as
# crash-<hash> (leak-, timeout-, oom-), where the ordinary test suite replays
# it from then on, and the campaign exits with status 1.  With
# KESTRIX_FUZZ_MERGE=1 the inputs that reached new coverage are merged into
# the corpus as well.
set -euo pipefail
cd "$(dirname "$0")/.."

targets() {
    for f in fuzz/*_target.cpp; do
        f=${f#fuzz/}
        echo "${f%_target.cpp}"
    done
}

if [ $# -eq 0 ]; then
    targets
    exit 0
fi

. scripts/deps.sh
kestrix_deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir=build-fuzz

# build TARGET...: configures build-fuzz/ (again, so that new targets
# appear) and builds the fuzz programs; the output only when it fails.
build() {
    local programs=()
    for t in "$@"; do programs+=("fuzz_$t"); done
    if ! cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRIX_SANITIZE=ON -DKESTRIX_FUZZ=ON -DKESTRIX_TESTS=OFF \
            -DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >"$work/build.log" 2>&1 ||
        ! cmake --build "$dir" -j "${JOBS:-$(kestrix_jobs)}" --target "${programs[@]}" >>"$work/build.log" 2>&1; then
        cat "$work/build.log" >&2
        exit 1
    fi
}

if [ "$1" = --build ]; then
    build $(targets)
    exit 0
fi
if [ $# -lt 2 ] || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh [TARGET SECONDS [LIBFUZZER-FLAGS...] | --build]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
if ! targets | grep -qx "$target"; then
    echo "fuzz.sh: no target '$target' (targets: $(targets | tr '\n' ' '))" >&2
    exit 2
fi
[ "${KESTRIX_FUZZ_BUILT:-0}" = 1 ] || build "$target"

# Per target: the largest input worth trying.
case $target in
    dimacs) max_len=8192 ;;
    *) max_len=2048 ;;
esac

corpus=fuzz/corpus/$target
mkdir -p "$corpus"
mkdir "$work/new"
dict=()
[ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
"$dir/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$work/" "${dict[@]}" "$@" "$work/new" "$corpus" \
    >"$work/log" 2>&1 || status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
kept=0
for f in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
    [ -e "$f" ] || continue
    cp "$f" "$corpus/"
    echo "fuzz.sh: $target: kept the failing input as $corpus/$(basename "$f")" >&2
    kept=$((kept + 1))
done
if [ "$status" -ne 0 ] || [ "$kept" -gt 0 ]; then
    tail -n 60 "$work/log" >&2
    echo "fuzz.sh: $target FAILED after ${runs:-?} executions" >&2
    exit 1
fi
if [ "${KESTRIX_FUZZ_MERGE:-0}" = 1 ]; then
    "$dir/fuzz_$target" -merge=1 -max_len="$max_len" "$corpus" "$work/new" >"$work/merge.log" 2>&1
fi
echo "$target: ${runs:-?} executions in $seconds s, no failure ($(ls "$corpus" | wc -l) inputs in the corpus)"
