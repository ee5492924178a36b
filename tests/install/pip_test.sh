#!/bin/sh
# `pip install python/` as a user runs it from a source tree, offline and
# without KESTRIX_LIBRARY: the package's own backend builds the library with
# cmake and ships it inside the wheel.  Into a fresh virtual environment;
# then, from outside the source tree, the package must load the library it
# was installed with and solve.  The source tree must be left as it was.
#
# usage: pip_test.sh SOURCE PYTHON
set -eu
source=$1 python=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "pip test: $*"; exit 1; }

before=$(cd "$source" && git status --porcelain --ignored python 2>/dev/null || true)
"$python" -m venv "$work/venv" >/dev/null || fail "no virtual environment (python3-venv missing?)"
unset KESTRIX_LIBRARY
JOBS=${JOBS:-2} "$work/venv/bin/python" -m pip install --no-index --no-build-isolation --disable-pip-version-check \
    -q "$source/python" >"$work/pip.log" 2>&1 || { cat "$work/pip.log"; fail "pip install failed"; }

site=$("$work/venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')
[ -f "$site/kestrix/libkestrix.so" ] || fail "the wheel carries no library"
cd "$work"
"$work/venv/bin/python" - "$site" <<'EOF' || fail "the installed package does not solve"
import sys
import kestrix
from kestrix import _capi
assert kestrix.__file__.startswith(sys.argv[1]), kestrix.__file__
assert _capi.lib._name.startswith(sys.argv[1]), _capi.lib._name
with kestrix.Solver() as s:
    s.append_formula([[1, 2], [-1, 2], [1, -2]])
    assert s.solve() and s.get_model() == [1, 2]
    assert not s.solve(assumptions=[-2]) and s.get_core() == [-2]
EOF
after=$(cd "$source" && git status --porcelain --ignored python 2>/dev/null || true)
[ "$before" = "$after" ] || fail "pip left files in the source tree: $after"
echo "pip test ok"
