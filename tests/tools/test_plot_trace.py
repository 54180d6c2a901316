"""The median band of plot-trace, against answers worked out by hand."""
import numpy as np
import pytest

from figure_support import HERE, load_tool

trace_tool = load_tool("plot-trace")

# The rastrigin runs of trace-suite.csv, each held from one row to the next and
# after its last row (seed 2 stops at 23):
#   evaluations  10  20  23  30  34   40   41
#   seed 1        8   4   4   1  0.5  0.5  0.5
#   seed 2        6   2   2   2  2    2    2
#   seed 3        9   5   5   3  3    0.5  0
GRID = [10, 20, 23, 30, 34, 40, 41]
MEDIAN = [8, 4, 4, 2, 2, 0.5, 0.5]


def percentile_of_three(values, fraction):
    """numpy's default (linear) quantile of three values, written out."""
    low, middle, high = sorted(values)
    position = 2 * fraction
    return low + position * (middle - low) if position <= 1 else middle + (position - 1) * (high - middle)


def test_band_of_three_seeds():
    panels = trace_tool.read_panels(str(HERE / "trace-suite.csv"))
    runs = next(runs for (problem, _, _), runs in panels.items() if problem == "rastrigin")
    grid, low, median, high = trace_tool.band([runs[seed] for seed in sorted(runs)])
    np.testing.assert_array_equal(grid, GRID)
    np.testing.assert_array_equal(median, MEDIAN)
    # At 41 evaluations the gaps are 0.5, 2 and 0.
    assert (low[-1], high[-1]) == (pytest.approx(percentile_of_three([0.5, 2, 0], 0.1)),
                                   pytest.approx(percentile_of_three([0.5, 2, 0], 0.9)))


def test_panels_of_a_suite_and_of_an_old_trace(tmp_path):
    suite = trace_tool.read_panels(str(HERE / "trace-suite.csv"))
    assert [(problem, dimension, len(runs)) for (problem, dimension, _), runs in suite.items()] == \
        [("rastrigin", 2, 3), ("branin", 2, 2)]
    old = trace_tool.read_panels(str(HERE / "trace-old-header.csv"))
    assert list(old) == [(None, None, ())]
    assert all(run.polished for run in old[None, None, ()].values())
    # Seeds of several digits, with no other column to tell the runs apart.
    two_runs = tmp_path / "two-runs.csv"
    two_runs.write_text("seed,stage,generation,evaluations,best_value,worst_value,gap\n"
                        "7,evolution,1,10,3,4,3\n12,evolution,1,10,2,4,2\n12,polish,1,15,1,,1\n")
    (runs,) = trace_tool.read_panels(str(two_runs)).values()
    assert {seed: list(run.gaps) for seed, run in runs.items()} == {7: [3], 12: [2, 1]}


def test_several_traces_overlay_their_configurations_in_a_panel_per_problem(tmp_path):
    suite = str(HERE / "trace-suite.csv")
    other = tmp_path / "f05.csv"
    other.write_text((HERE / "trace-suite.csv").read_text().replace(",0.8,0.9,", ",0.5,0.9,"))
    panels = trace_tool.overlaid({path: trace_tool.read_panels(path) for path in [suite, str(other)]})
    assert {panel: list(series) for panel, series in panels.items()} == \
        {("rastrigin", 2): ["f=0.8", "f=0.5"], ("branin", 2): ["f=0.8", "f=0.5"]}
    # The same settings in two files: the files name the series.
    copy = tmp_path / "copy.csv"
    copy.write_text((HERE / "trace-suite.csv").read_text())
    twice = trace_tool.overlaid({path: trace_tool.read_panels(path) for path in [suite, str(copy)]})
    assert list(twice["branin", 2]) == ["trace-suite.csv", "copy.csv"]


@pytest.mark.parametrize("panels, title, expected", [
    ({("rastrigin", 5): {}}, None, ["rastrigin, n = 5"]),
    ({("rastrigin", 5): {}}, "My runs", ["My runs"]),
    ({(None, None): {}}, None, ["trace.csv"]),
    ({("rastrigin", 5): {}, ("branin", 2): {}}, "My runs", ["rastrigin, n = 5", "branin, n = 2"]),
])
def test_panel_titles_take_the_given_title_over_a_lone_panel(panels, title, expected):
    assert trace_tool.panel_titles(panels, "trace.csv", title) == expected
