"""The runtime ECDF of plot-ecdf, against answers worked out by hand."""
import os

import numpy as np
import pytest

from figure_support import HERE, load_tool, run_tool

ecdf_tool = load_tool("plot-ecdf")
figures = ecdf_tool.figures

# Two problems: p (2 variables, f* = 0) and q (4 variables, f* = -2).
HAND_HISTORY = """problem,dimension,seed,evaluations,best_value,np
p,2,1,1,1000,20
p,2,1,10,50,20
p,2,1,100,0,20
p,2,2,4,10,20
p,2,2,8,0.5,20
q,4,1,8,-1.5,20
"""
HAND_MINIMA = {("p", 2): 0.0, ("q", 4): -2.0}
# Of the targets f* + 10^k, k = 2, 1.8, ..., -8, a gap of
#   1000 reaches none; 50 reaches 10^2 and 10^1.8 = 63.1 (2); 0 reaches all 51;
#   10 reaches k = 2 .. 1, the last exactly (6); 0.5 reaches k = 2 .. -0.2 (12).
# Hits at evaluations / dimension:
#   p seed 1: 2 at 5, 49 more at 50; p seed 2: 6 at 2, 6 more at 4; q: 12 at 2.
PAIRS = 3 * 51
BY_HAND = [(0.5, 0), (1.9, 0), (2, 18), (4, 24), (5, 26), (49, 26), (50, 75), (1e9, 75)]


def proportion_by(curve, x):
    """The curve's proportion once x evaluations per variable are spent."""
    steps = np.searchsorted(curve.x, x, side="right")
    return curve.proportion[steps - 1] if steps else 0.0


def hand_runs(tmp_path):
    path = tmp_path / "history.csv"
    path.write_text(HAND_HISTORY)
    (runs,) = ecdf_tool.read_history(str(path)).values()
    return runs


def test_proportions_hit_match_the_hand_count(tmp_path):
    curve = ecdf_tool.ecdf(hand_runs(tmp_path), HAND_MINIMA)
    for x, hits in BY_HAND:
        assert proportion_by(curve, x) == pytest.approx(hits / PAIRS), f"at {x}"
    assert (curve.start, curve.end, curve.final) == (pytest.approx(1 / 4), 50, pytest.approx(75 / PAIRS))


def test_a_record_extends_the_budget_but_not_the_hits(tmp_path):
    records = tmp_path / "records.csv"
    records.write_text("problem,dimension,seed,best_value,evaluations,np\n"
                       "p,2,1,0,100,20\np,2,1,0,999,30\np,2,2,0.5,600,20\nq,4,1,-1.5,40,20\n")
    configuration = (("np", "20"),)
    runs = ecdf_tool.with_recorded_budgets([(configuration, run) for run in hand_runs(tmp_path)], [str(records)])
    curve = ecdf_tool.ecdf([run for _, run in runs], HAND_MINIMA)
    assert (curve.end, curve.final) == (300, pytest.approx(75 / PAIRS))


FIXTURES = [str(HERE / "history-np40.csv"), str(HERE / "history-np70.csv")]


def test_lines_are_configurations_named_by_what_differs():
    assert [label for label, _ in ecdf_tool.lines_of(FIXTURES, None)] == ["np=40", "np=70"]


def test_the_same_runs_twice_need_labels():
    with pytest.raises(figures.InputError, match="--label"):
        ecdf_tool.lines_of(FIXTURES[:1] * 2, None)
    assert [label for label, _ in ecdf_tool.lines_of(FIXTURES[:1] * 2, ["old", "new"])] == ["old", "new"]


LISTING = """styblinski-tang: Styblinski-Tang
  variables  any n >= 1, default 7
  box        [-5, 5]^7
  minimum    -274.1631599263999 (at the default n)
  minimiser  -2.903534027771177 -2.903534027771177
branin: Branin RCOS
  variables  2
  box        [-5, 10] x [0, 15]
  minimum    0.3978873577297383
  minimiser  3.141592653589793 2.275
rastrigin: Rastrigin
  variables  any n >= 1, default 10
  box        [-5.12, 5.12]^10
  minimum    0 (at the default n)
  minimiser  0 0 0 0 0 0 0 0 0 0
"""
LISTED_MINIMA = [
    ("styblinski-tang", 7, -274.1631599263999),
    ("styblinski-tang", 5, -274.1631599263999 / 7 * 5),
    ("rastrigin", 3, 0.0),
    ("branin", 2, 0.3978873577297383),
]


@pytest.mark.parametrize("problem, dimension, minimum", LISTED_MINIMA)
def test_minima_from_the_problem_list(problem, dimension, minimum):
    listed = ecdf_tool.listed_minimum(ecdf_tool.parse_problem_list(LISTING), problem, dimension)
    assert listed == pytest.approx(minimum, rel=1e-15)


@pytest.mark.parametrize("problem, dimension, message", [("branin", 3, "2 variables"), ("sphere", 2, "list")])
def test_no_minimum_for_what_the_list_does_not_hold(problem, dimension, message):
    with pytest.raises(figures.InputError, match=message):
        ecdf_tool.listed_minimum(ecdf_tool.parse_problem_list(LISTING), problem, dimension)


@pytest.mark.skipif("DEOPT_BINARY" not in os.environ, reason="ctest names the built deopt in DEOPT_BINARY")
def test_minima_from_the_built_program(tmp_path):
    out = tmp_path / "ecdf.png"
    finished = run_tool("plot-ecdf", *FIXTURES, "-o", out, "--deopt", os.environ["DEOPT_BINARY"])
    assert finished.returncode == 0, finished.stderr
    assert out.stat().st_size > 0
