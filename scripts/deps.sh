#!/usr/bin/env bash
# Installs the system packages the build and the tests need, when they are
# missing and we are root (a fresh Debian machine).  Sourced by the other
# scripts; safe to run repeatedly.
#   kestrix_deps            everything: build, tests, microbenchmarks, fuzzing, benchmarks
#   kestrix_deps examples   only what building kestrix and solving the examples needs
set -euo pipefail

kestrix_deps() {
    local need=()
    command -v cmake >/dev/null || need+=(cmake)
    command -v g++ >/dev/null || need+=(g++)
    command -v make >/dev/null || need+=(make)
    [ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
    [ -f /usr/include/lzma.h ] || need+=(liblzma-dev)
    [ -f /usr/include/bzlib.h ] || need+=(libbz2-dev)
    [ -f /usr/include/zstd.h ] || need+=(libzstd-dev)
    command -v gzip >/dev/null || need+=(gzip)
    if [ "${1:-all}" != examples ]; then
        [ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
        [ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
        command -v xz >/dev/null || need+=(xz-utils)
        command -v python3 >/dev/null || need+=(python3)
        command -v pkg-config >/dev/null || need+=(pkg-config)
        # The fuzz build (clang with libFuzzer) and the differential run's peer.
        command -v clang++ >/dev/null || need+=(clang)
        compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-dev)
        command -v cadical >/dev/null || need+=(cadical)
        # kestrix-mpi and its tests.
        command -v mpirun >/dev/null || need+=(openmpi-bin)
        [ -f /usr/include/x86_64-linux-gnu/openmpi/mpi.h ] || [ -f /usr/lib/x86_64-linux-gnu/openmpi/include/mpi.h ] || need+=(libopenmpi-dev)
    fi
    if [ ${#need[@]} -gt 0 ]; then
        if [ "$(id -u)" = 0 ]; then
            echo "installing: ${need[*]}"
            apt-get update -qq
            DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
        else
            echo "missing packages: ${need[*]} (install them, or run as root)" >&2
            exit 1
        fi
    fi
}

# Parallel jobs for building and testing: $JOBS when set, else every core.
kestrix_jobs() {
    if [ -n "${JOBS:-}" ]; then
        echo "$JOBS"
    else
        nproc 2>/dev/null || echo 2
    fi
}
