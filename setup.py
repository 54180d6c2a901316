"""Builds the Python module deopt with CMake, for pip and python -m build.

The extension is deopt's CMake target deopt_python, configured for the
interpreter that runs this script (a virtual environment's, under pip), with
nothing else of deopt built: neither the program nor its tests.

    python3 -m venv --system-site-packages .venv
    .venv/bin/pip install --no-build-isolation .
"""

import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def version():
    """The version the CMake project declares."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(deopt VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Builds each extension as a CMake target of the same name's module."""

    def build_extension(self, ext):
        # One CMake build per interpreter: a cache made for another Python
        # would keep finding that one.
        interpreter = hashlib.sha256(sys.executable.encode()).hexdigest()[:12]
        build = pathlib.Path(self.build_temp).resolve() / f"cmake-{interpreter}"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DDEOPT_PYTHON=ON", "-DDEOPT_BUILD_PROGRAM=OFF", "-DDEOPT_BUILD_TESTS=OFF",
                        "-DDEOPT_BUILD_BENCHMARKS=OFF", f"-DPython3_EXECUTABLE={sys.executable}"],
                       check=True)
        jobs = self.parallel or os.cpu_count() or 1
        subprocess.run(["cmake", "--build", str(build), "--target", "deopt_python", "-j", str(jobs)],
                       check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        built = build / "python" / "deopt" / target.name
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=version(),
    ext_modules=[Extension("deopt._deopt", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside CMake's own build folders rather than in the one named build.
    options={"build": {"build_base": "build-setuptools"}},
)
