"""What both figure scripts promise about their output: the format follows the
extension, and input or formats they refuse leave one line and no file."""
import os

import pytest

from figure_support import HERE, call_tool, run_tool

HISTORIES = [HERE / "history-np40.csv", HERE / "history-np70.csv"]
MINIMA = HERE / "minima.csv"
SUITE_TRACE = HERE / "trace-suite.csv"
OLD_TRACE = HERE / "trace-old-header.csv"
# The command line of each tool writing OUT from good input.
COMMANDS = {
    "plot-trace": lambda out: ["plot-trace", SUITE_TRACE, out],
    "plot-trace --band": lambda out: ["plot-trace", "--band", SUITE_TRACE, out],
    "plot-trace (old header)": lambda out: ["plot-trace", OLD_TRACE, out],
    "plot-trace (two traces)": lambda out: ["plot-trace", SUITE_TRACE, OLD_TRACE, out],
    "plot-ecdf": lambda out: ["plot-ecdf", *HISTORIES, "-o", out, "--minima", MINIMA],
}
SIGNATURES = {".png": (bytes.fromhex("89504e470d0a1a0a"),), ".pdf": (b"%PDF",), ".svg": (b"<svg", b"<?xml")}
HEAD_BYTES = 200


@pytest.mark.parametrize("extension", SIGNATURES)
@pytest.mark.parametrize("command", COMMANDS)
def test_writes_the_format_its_extension_names(command, extension, tmp_path):
    out = tmp_path / f"figure{extension}"
    # The PNGs through the scripts themselves, as a user runs them; the rest in process.
    finished = (run_tool if extension == ".png" else call_tool)(*COMMANDS[command](out))
    assert finished.returncode == 0, finished.stderr
    umask = os.umask(0)
    os.umask(umask)
    assert out.stat().st_mode & 0o777 == 0o666 & ~umask, "not the mode of a file the user creates"
    figure = out.read_bytes()
    head = figure[:HEAD_BYTES]
    if extension == ".svg":
        assert any(signature in head for signature in SIGNATURES[extension]), head
        # The text stays text, for a paper's editor, rather than glyphs drawn as paths.
        assert b"<text" in figure and b"<path id=\"DejaVuSans" not in figure
    else:
        assert head.startswith(SIGNATURES[extension][0]), head
    if extension == ".pdf":
        # TrueType fonts embedded (Type 42), no Type 3 fonts.
        assert b"/FontFile2" in figure and b"/Type3" not in figure


def assert_refused(finished, out, fragment):
    assert finished.returncode == 2
    assert len(finished.stderr.splitlines()) == 1, finished.stderr
    assert fragment in finished.stderr
    assert list(out.parent.iterdir()) == [], "wrote into an otherwise empty folder"


@pytest.mark.parametrize("name", ["figure.jpg", "figure", "figure.png.txt"])
@pytest.mark.parametrize("command", ["plot-trace", "plot-ecdf"])
def test_refuses_an_unknown_format(command, name, tmp_path):
    out = tmp_path / "out" / name
    out.parent.mkdir()
    assert_refused(call_tool(*COMMANDS[command](out)), out, "unknown output format")


TRACE_HEADER = "problem,dimension,seed,stage,generation,evaluations,best_value,worst_value,gap\n"
HISTORY_HEADER = "problem,dimension,seed,evaluations,best_value,np\n"
# (tool, input text or None for an absent file, extra arguments, what the message names)
BAD_INPUTS = [
    ("plot-trace", None, [], "cannot read"),
    ("plot-trace", "seed,stage,generation,evaluations,best_value,worst_value\n1,evolution,1,140,-3.5,-1.5\n",
     [], "missing column gap"),
    ("plot-trace", TRACE_HEADER + "sphere,2,1,evolution,1,140,-3.5,-1.5,two\n", [], "gap 'two'"),
    ("plot-trace", TRACE_HEADER + "sphere,2,1,evolution,1,140,3,4,3\nsphere,2,1,polish,1,150,2,,2\n"
     "sphere,2,1,evolution,2,160,1,3,1\n", [], "after its polish"),
    ("plot-trace", TRACE_HEADER + "sphere,2,1,evolution,1,140,3,4,3\nsphere,2,1,evolution,2,100,2,3,2\n",
     [], "fewer evaluations"),
    ("plot-trace", TRACE_HEADER + "sphere,2,1,evolution,1,140,3,4\n", [], "line 2"),
    ("plot-ecdf", None, ["--minima", MINIMA], "cannot read"),
    ("plot-ecdf", "problem,dimension,seed,evaluations\nrastrigin,2,1,1\n", ["--minima", MINIMA],
     "missing column best_value"),
    ("plot-ecdf", HISTORY_HEADER + "rastrigin,2,1,1,nan,40\n", ["--minima", MINIMA], "best_value 'nan'"),
    ("plot-ecdf", HISTORY_HEADER + "rastrigin,2,1,1,5,40\nrastrigin,2,1,9,5,40\n", ["--minima", MINIMA],
     "does not improve"),
    ("plot-ecdf", HISTORY_HEADER + "rastrigin,2,1,7,5,40\nrastrigin,2,1,4,3,40\n", ["--minima", MINIMA],
     "does not improve"),
    ("plot-ecdf", HISTORY_HEADER + "sphere,2,1,1,5,40\n", ["--minima", MINIMA], "no minimum for sphere"),
    ("plot-ecdf", HISTORY_HEADER + "rastrigin,2,1,1,5,40\n", ["--minima", MINIMA, "--label", "a", "--label", "b"],
     "one per file"),
    ("plot-ecdf", HISTORY_HEADER + "rastrigin,2,1,1,5,40\n", ["--deopt", "/nonexistent/deopt"], "--minima"),
]


@pytest.mark.parametrize("tool, text, arguments, fragment", BAD_INPUTS)
def test_refuses_bad_input_writing_nothing(tool, text, arguments, fragment, tmp_path):
    source = tmp_path / "input.csv"
    if text is not None:
        source.write_text(text)
    out = tmp_path / "out" / "figure.png"
    out.parent.mkdir()
    if tool == "plot-trace":
        finished = call_tool(tool, *arguments, source, out)
    else:
        finished = call_tool(tool, source, "-o", out, *arguments)
    assert_refused(finished, out, fragment)
