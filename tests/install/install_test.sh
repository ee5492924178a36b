#!/bin/sh
# Installs the build into a temporary prefix and uses it as an outside
# program would: the IPASIR client built with `pkg-config --cflags --libs
# kestrix` alone and with find_package(Kestrix), the C++ example built with
# pkg-config, the installed command, and the Python tests and example on the
# installed package (no KESTRIX_LIBRARY, no source tree on the path).
#
# usage: install_test.sh BUILD SOURCE CC CXX CMAKE PYTHON [CLIENT_FLAGS [PRELOAD]]
#   CLIENT_FLAGS: extra compiler flags of the clients (the sanitizers of a
#   sanitizer build); PRELOAD: the sanitizer runtime the Python interpreter
#   must load before the library
set -eu
build=$1 source=$2 cc=$3 cxx=$4 cmake=$5 python=$6 flags=${7:-} preload=${8:-}

py() {
    if [ -n "$preload" ]; then
        LD_PRELOAD=$preload ASAN_OPTIONS=detect_leaks=0 "$python" "$@"
    else
        "$python" "$@"
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "install test: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

for f in include/kestrix/kestrix.h include/kestrix/ipasir.h include/kestrix/solver/solver.h \
         lib/libkestrix.so lib/pkgconfig/kestrix.pc lib/cmake/Kestrix/KestrixConfig.cmake bin/kestrix; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
soname=$(readelf -d "$prefix/lib/libkestrix.so" | sed -nE 's/.*\(SONAME\).*\[(.*)\]/\1/p')
case $soname in libkestrix.so.[0-9]*) ;; *) fail "unversioned library name: '$soname'" ;; esac
[ -f "$prefix/lib/$soname" ] || fail "no $soname beside libkestrix.so"
[ -z "$(find "$prefix" -name 'libtalvoc*')" ] || fail "the stand-in host library was installed"

# Built with pkg-config alone, run without any host library around.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
command -v pkg-config >/dev/null || fail "pkg-config is missing"
# shellcheck disable=SC2046,SC2086
"$cc" $flags -o "$work/client-pc" "$source/examples/ipasir/client.c" $(pkg-config --cflags --libs kestrix) ||
    fail "the IPASIR client does not build with pkg-config"
LD_LIBRARY_PATH="$prefix/lib" "$work/client-pc" >"$work/client.out" || fail "the pkg-config client failed"
grep -q "^kestrix $(pkg-config --modversion kestrix), 6x6 queens" "$work/client.out" ||
    fail "the client did not report the installed version"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $flags -o "$work/cxx-pc" "$source/examples/api/solve.cpp" $(pkg-config --cflags --libs kestrix) ||
    fail "the C++ example does not build with pkg-config"
LD_LIBRARY_PATH="$prefix/lib" "$work/cxx-pc" >/dev/null || fail "the C++ example failed"

# Every C++ header the README documents compiles on its own from the
# installed tree (nothing it includes was left out).
for h in solver/solver.h proof/proof.h preprocess/preprocessor.h preprocess/inprocess.h walk/walk.h drive/drive.h \
         portfolio/portfolio.h; do
    # shellcheck disable=SC2046,SC2086
    printf '#include "%s"\nint main() { return 0; }\n' "$h" |
        "$cxx" -std=c++17 $flags -x c++ - -o "$work/header" $(pkg-config --cflags --libs kestrix) ||
        fail "the installed $h does not compile on its own"
done

# Built with find_package; the imported target carries the library's path.
"$cmake" -S "$source/examples/ipasir" -B "$work/client-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$flags" -DCMAKE_BUILD_RPATH="$prefix/lib" >/dev/null ||
    fail "find_package(Kestrix) failed"
"$cmake" --build "$work/client-cmake" >/dev/null || fail "the find_package client does not build"
"$work/client-cmake/client" >/dev/null || fail "the find_package client failed"

# The installed command finds its library by itself.
status=0
"$prefix/bin/kestrix" -verb=0 "$source/examples/small.cnf" >"$work/cli.out" || status=$?
[ $status = 10 ] || fail "installed kestrix answered status $status"

# The installed Python package finds the library it was installed with.
site=$(cd "$prefix" && find . -type d -name kestrix -path '*-packages/*' | head -n 1)
[ -n "$site" ] || fail "the Python package was not installed"
unset KESTRIX_LIBRARY
export PYTHONPATH="$prefix/${site%/kestrix}" PYTHONDONTWRITEBYTECODE=1
(cd "$work" && py -c 'import kestrix, sys; sys.exit(0 if kestrix.__file__.startswith(sys.argv[1]) else 1)' "$prefix") ||
    fail "python imported kestrix from outside the prefix"
(cd "$source/tests/python" && py -m unittest -q test_kestrix) || fail "the Python tests failed on the installed package"
py "$source/examples/python/solve.py" >/dev/null || fail "the Python example failed on the installed package"
echo "install test ok ($prefix)"
