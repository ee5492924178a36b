"""The C interface of libkestrix (kestrix/kestrix.h) through ctypes.

The library is the one this package was installed with (the path written
into _location.py at installation), unless the environment variable
KESTRIX_LIBRARY names another; a package used from the source tree needs
that variable or a libkestrix the dynamic loader finds by itself.
"""
import ctypes
import ctypes.util
import os

SATISFIABLE = 10
UNSATISFIABLE = 20
UNKNOWN = 0

ERROR_HANDLE = -1
ERROR_LITERAL = -2
ERROR_STATE = -3
ERROR_ARGUMENT = -4
ERROR_MEMORY = -5

MAX_VARIABLE = (1 << 30) - 1


def _candidates():
    named = os.environ.get("KESTRIX_LIBRARY")
    if named:
        yield named
        return
    try:
        from kestrix._location import LIBRARY
    except ImportError:
        pass
    else:
        yield os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY))
    found = ctypes.util.find_library("kestrix")
    if found:
        yield found


def _load():
    tried = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path)
        except OSError as error:
            tried.append(str(error))
    raise ImportError("kestrix: cannot load libkestrix (" + ("; ".join(tried) or
                      "not installed with this package and KESTRIX_LIBRARY not set") + ")")


lib = _load()


_p = ctypes.c_void_p
_i = ctypes.c_int
_signatures = {
    "kestrix_version": (ctypes.c_char_p, []),
    "kestrix_error_text": (ctypes.c_char_p, [_i]),
    "kestrix_new": (_p, []),
    "kestrix_delete": (None, [_p]),
    "kestrix_add_clause": (_i, [_p, ctypes.POINTER(_i), ctypes.c_size_t]),
    "kestrix_assume": (_i, [_p, _i]),
    "kestrix_solve": (_i, [_p]),
    "kestrix_value": (_i, [_p, _i]),
    "kestrix_model": (_i, [_p, ctypes.POINTER(_i), ctypes.c_size_t]),
    "kestrix_failed": (_i, [_p, _i]),
    "kestrix_last_error": (_i, [_p]),
    "kestrix_limit_conflicts": (_i, [_p, ctypes.c_int64]),
    "kestrix_limit_decisions": (_i, [_p, ctypes.c_int64]),
    "kestrix_interrupt": (_i, [_p]),
    "kestrix_variables": (_i, [_p]),
    "kestrix_statistic": (_i, [_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_uint64)]),
    "kestrix_statistic_name": (ctypes.c_char_p, [_i]),
    "kestrix_limit_propagations": (_i, [_p, ctypes.c_int64]),
    "kestrix_limit_time": (_i, [_p, ctypes.c_double]),
    "kestrix_set_profile": (_i, [_p, ctypes.c_char_p]),
    "kestrix_set_option": (_i, [_p, ctypes.c_char_p, ctypes.c_double]),
    "kestrix_get_option": (_i, [_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_double)]),
    "kestrix_option_name": (ctypes.c_char_p, [_i]),
    "kestrix_freeze": (_i, [_p, _i]),
    "kestrix_melt": (_i, [_p, _i]),
    "kestrix_frozen": (_i, [_p, _i]),
    "kestrix_phase": (_i, [_p, _i]),
    "kestrix_propagate": (_i, [_p]),
    "kestrix_implied": (_i, [_p, ctypes.POINTER(_i), ctypes.c_size_t]),
}
for _name, (_result, _arguments) in _signatures.items():
    _function = getattr(lib, _name)
    _function.restype = _result
    _function.argtypes = _arguments


def _names(function):
    names = []
    while True:
        name = function(len(names))
        if name is None:
            return names
        names.append(name.decode())


def statistic_names():
    return _names(lib.kestrix_statistic_name)


def option_names():
    return _names(lib.kestrix_option_name)
