#!/bin/sh
# Fails when the shared library defines a dynamic symbol outside its surface:
# names in the Kestrix namespace (with their type information, virtual tables
# and thunks), the unmangled host entry talvoKestrix, and the C and IPASIR
# functions (kestrix_*, ipasir_*).  Also fails when a name the library must
# export is missing, and when the library needs the host's interface library
# (libtalvoc): the host process supplies that one.
#
# usage: check_exports.sh <library>
set -u
lib=$1

for tool in nm c++filt readelf; do
    command -v "$tool" >/dev/null 2>&1 || { echo "missing tool: $tool"; exit 1; }
done

raw=$(nm -D --defined-only "$lib") || { echo "nm failed on $lib"; exit 1; }
[ -n "$raw" ] || { echo "no dynamic symbols in $lib"; exit 1; }

# "address type name"; keep the (demangled) name only.
names=$(printf '%s\n' "$raw" | c++filt | sed -E 's/^[0-9a-fA-F]* +[A-Za-z] +//')

# An optional "... for " or "... to " prefix (typeinfo, vtable, guard
# variable, thunks) and an optional simple return type, then Kestrix::.
stray=$(printf '%s\n' "$names" |
    grep -Ev '^(talvoKestrix|(kestrix|ipasir)_[a-z_]+|((typeinfo|typeinfo name|vtable|VTT|construction vtable|guard variable|reference temporary #[0-9]+) for |(non-virtual|virtual|covariant return) thunk to )?([A-Za-z_][A-Za-z0-9_: ]*[ *&]+)?Kestrix::.*)$')
status=0
if [ -n "$stray" ]; then
    echo "exported outside the Kestrix surface:"
    printf '%s\n' "$stray" | sed 's/^/  /'
    status=1
fi

# The interface callers link against, and the exception type they catch.
for required in \
    'Kestrix::parseOptions(int&, char**, bool)' \
    'Kestrix::printUsageAndExit(int, char**, bool)' \
    'Kestrix::setUsageHelp(char const*)' \
    'Kestrix::setHelpPrefixStr(char const*)' \
    'Kestrix::Option::getOptionList()' \
    'Kestrix::memUsed()' \
    'Kestrix::memUsedPeak()' \
    'Kestrix::min(int, int)' \
    'Kestrix::opt_step_size' \
    'Kestrix::opt_gc_frac' \
    'typeinfo for Kestrix::OutOfMemoryException' \
    'vtable for Kestrix::Solver'; do
    printf '%s\n' "$names" | grep -Fxq "$required" || { echo "not exported: $required"; status=1; }
done

for entry in talvoKestrix \
    kestrix_version kestrix_error_text kestrix_new kestrix_delete kestrix_add kestrix_add_clause \
    kestrix_assume kestrix_solve kestrix_value kestrix_model kestrix_failed kestrix_last_error \
    kestrix_set_terminate kestrix_set_learn kestrix_limit_conflicts kestrix_limit_decisions \
    kestrix_interrupt kestrix_variables kestrix_statistic kestrix_statistic_name \
    ipasir_signature ipasir_init ipasir_release ipasir_add ipasir_assume ipasir_solve ipasir_val \
    ipasir_failed ipasir_set_terminate ipasir_set_learn; do
    printf '%s\n' "$raw" | grep -Eq " T $entry\$" || { echo "not exported unmangled: $entry"; status=1; }
done

needed=$(readelf -d "$lib" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')
if printf '%s\n' "$needed" | grep -q '^libtalvoc'; then
    echo "needs the host's interface library: $(printf '%s\n' "$needed" | grep '^libtalvoc')"
    status=1
fi

[ $status = 0 ] && echo "exported surface ok ($(printf '%s\n' "$names" | wc -l) symbols)"
exit $status
