"""The build backend of `pip install python/`: a wheel of the kestrix
package with a library to load, found in this order:
  1. KESTRIX_LIBRARY, the path of a libkestrix.so, recorded as it is;
  2. this folder's source tree: the library is built with cmake (a C++17
     compiler, cmake, and the zlib and liblzma headers; $JOBS parallel jobs)
     and a copy ships inside the wheel;
  3. a libkestrix that the dynamic loader finds by itself at import time.
The wheel is written by hand (a zip archive with its metadata), so that
building needs nothing beyond the standard library."""
import base64
import ctypes.util
import hashlib
import os
import shutil
import subprocess
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
NAME = "kestrix"


def _version():
    try:
        with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
            for line in f:
                if line.startswith("project(Kestrix VERSION"):
                    return line.split()[2]
    except OSError:
        pass
    return "0"


def _build_library(work):
    """Builds libkestrix.so from the source tree; answers the library file's
    path (the file itself, not a symbolic link to it)."""
    build = os.path.join(work, "build")
    subprocess.check_call(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                           "-DKESTRIX_TESTS=OFF", "-DKESTRIX_BENCHMARKS=OFF"])
    subprocess.check_call(["cmake", "--build", build, "--target", "kestrix", "-j",
                           os.environ.get("JOBS", str(os.cpu_count() or 1))])
    return os.path.realpath(os.path.join(build, "libkestrix.so"))


def _library(work):
    """(path of a library to ship or None, text of _location.py or None)."""
    named = os.environ.get("KESTRIX_LIBRARY")
    if named:
        return None, "LIBRARY = %r\n" % os.path.abspath(named)
    if os.path.exists(os.path.join(SOURCE, "capi", "kestrix", "kestrix.h")):
        return _build_library(work), "LIBRARY = 'libkestrix.so'\n"
    if ctypes.util.find_library("kestrix") is None:
        raise RuntimeError("kestrix: no library to install with; set KESTRIX_LIBRARY to a libkestrix.so")
    return None, None


def _digest(data):
    return "sha256=" + base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()


def _metadata():
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\n"
            "Summary: Kestrix, a conflict-driven clause-learning SAT solver\nRequires-Python: >=3.6\n"
            % (NAME, _version()))


def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    info = "%s-%s.dist-info" % (NAME, _version())
    os.makedirs(os.path.join(metadata_directory, info), exist_ok=True)
    with open(os.path.join(metadata_directory, info, "METADATA"), "w") as f:
        f.write(_metadata())
    return info


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    work = tempfile.mkdtemp(prefix="kestrix-wheel-")
    try:
        library, location = _library(work)
        files = []
        package = os.path.join(HERE, NAME)
        for name in sorted(os.listdir(package)):
            if name.endswith(".py") and name != "_location.py":
                with open(os.path.join(package, name), "rb") as f:
                    files.append((NAME + "/" + name, f.read()))
        if location is not None:
            text = "# Written at installation: the library, relative to this folder.\n" + location
            files.append((NAME + "/_location.py", text.encode()))
        if library is not None:
            with open(library, "rb") as f:
                files.append((NAME + "/libkestrix.so", f.read()))
        tag = "py3-none-linux_x86_64" if library is not None else "py3-none-any"
        info = "%s-%s.dist-info" % (NAME, _version())
        files.append((info + "/METADATA", _metadata().encode()))
        files.append((info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: kestrix_build\nRoot-Is-Purelib: %s\n"
                                        "Tag: %s\n" % ("false" if library else "true", tag)).encode()))
        files.append((info + "/top_level.txt", (NAME + "\n").encode()))
        record = "".join("%s,%s,%d\n" % (path, _digest(data), len(data)) for path, data in files)
        record += info + "/RECORD,,\n"
        files.append((info + "/RECORD", record.encode()))
        wheel = "%s-%s-%s.whl" % (NAME, _version(), tag)
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
            for path, data in files:
                entry = zipfile.ZipInfo(path, date_time=(2020, 1, 1, 0, 0, 0))
                entry.external_attr = (0o755 if path.endswith(".so") else 0o644) << 16
                z.writestr(entry, data, zipfile.ZIP_DEFLATED)
        return wheel
    finally:
        shutil.rmtree(work, ignore_errors=True)
