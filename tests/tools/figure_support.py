"""Runs and loads the figure scripts of tools/ for their tests."""
import importlib.machinery
import importlib.util
import contextlib
import functools
import io
import pathlib
import subprocess
import sys
from collections import namedtuple

HERE = pathlib.Path(__file__).resolve().parent
TOOLS = HERE.parent.parent / "tools"


Finished = namedtuple("Finished", "returncode stderr")


def run_tool(name, *arguments):
    """The finished process of tools/NAME ARGUMENTS..., its output as text."""
    return subprocess.run([str(TOOLS / name), *map(str, arguments)], capture_output=True, text=True)


def call_tool(name, *arguments):
    """As run_tool, but through the script's main in this process, which spares
    starting Python and matplotlib again for each case."""
    tool = load_tool(name)
    argv, sys.argv = sys.argv, [name, *map(str, arguments)]
    errors = io.StringIO()
    try:
        with contextlib.redirect_stderr(errors):
            status = tool.main()
    finally:
        sys.argv = argv
    return Finished(status, errors.getvalue())


@functools.lru_cache(maxsize=None)
def load_tool(name):
    """tools/NAME as a module (the scripts have no .py), so a test can call its
    functions; running it as a script is left to its main guard."""
    loader = importlib.machinery.SourceFileLoader(name.replace("-", "_"), str(TOOLS / name))
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader(loader.name, loader))
    loader.exec_module(module)
    return module
