"""plot-ecdf on COCO's bbob data (deopt bbob --coco), against answers worked out by hand."""
import pytest

from figure_support import call_tool, load_tool

ecdf_tool = load_tool("plot-ecdf")
HEADER = ("% f evaluations | g evaluations | best noise-free fitness - Fopt (1.000000000000e+01) + sum g_i+ | "
          "measured fitness | best measured fitness or single-digit g-values | x1 | x2...\n")


def coco_folder(folder, algorithm, runs):
    """Writes runs {(function, dimension): [(instance, budget, [(evaluations, gap), ...])]} as COCO's files."""
    for function in sorted({function for function, _ in runs}):
        blocks = []
        (folder / f"data_f{function}").mkdir(parents=True, exist_ok=True)
        for (f, dimension), instances in sorted(runs.items()):
            if f != function:
                continue
            name = f"data_f{function}/bbobexp_f{function}_DIM{dimension}.dat"
            (folder / name).write_text("".join(
                HEADER + "".join(f"{e} 0 {gap:+.9e} {gap + 10:+.9e} {gap + 10:+.9e}\n" for e, gap in rows)
                for _, _, rows in instances))
            blocks.append(f"suite = 'bbob', funcId = {function}, DIM = {dimension}, Precision = 1.000e-08, "
                          f"algId = '{algorithm}', coco_version = '2.8.3+deopt', logger = 'bbob', "
                          f"data_format = 'bbob-new2', settings = ''\n% a test\n{name}" +
                          "".join(f", {i}:{budget}|1.0e+00" for i, budget, _ in instances))
        (folder / f"bbobexp_f{function}.info").write_text("\n".join(blocks))
    return str(folder)


# f1 in 2-D: instance 1 passes gaps 500 (no target), 5 (k = 2 .. 0.8: 7 targets) at
# evaluation 10 and 0 (the other 44) at 40, of a budget of 60; instance 2 reaches
# 1e-3 (k = 2 .. -3: 26 targets) at evaluation 2, of 20. Of 2 x 51 triples, hit
# within 1 evaluation per variable 26, within 5 33, within 20 all 77.
HAND = {(1, 2): [(1, 60, [(1, 500), (10, 5), (40, 0)]), (2, 20, [(2, 1e-3), (20, 1e-3)])]}


def test_proportions_and_art_match_the_hand_count(tmp_path):
    lines = ecdf_tool.coco_lines([coco_folder(tmp_path / "a", "alg", HAND)], None, False)
    assert ecdf_tool.coco_table(lines, [1, 5, 20]).splitlines() == [
        "line,dimension,within 1 n,within 5 n,within 20 n", f'"alg",2,{26 / 102:.3f},{33 / 102:.3f},{77 / 102:.3f}']
    # aRT / n: at 1e1 (10 + 2) / 2 hits / 2; at 1e-3 (40 + 2) / 2 / 2; at 1e-8 (40 + all 20) / 1 / 2.
    row = ecdf_tool.art_table(lines).splitlines()[4].split(" | ")
    assert (row[2], row[6], row[11]) == ("3", "10.5", "30 |")


def test_shards_make_a_line_and_groups_split_it(tmp_path):
    shards = [coco_folder(tmp_path / "a", "alg", HAND),
              coco_folder(tmp_path / "b", "alg", {(7, 3): [(1, 30, [(1, 1e-9)])]})]
    lines = ecdf_tool.coco_lines(shards, None, False)
    assert [(name, len(runs)) for name, runs in lines] == [("alg", 3)]
    grouped = ecdf_tool.coco_lines(shards, None, True)
    assert [(name, len(runs)) for name, runs in grouped] == [("alg, f1-5 separable", 2), ("alg, f6-9 moderate", 1)]
    assert [name for name, _ in ecdf_tool.coco_lines(shards, ["x", "y"], False)] == ["x", "y"]


@pytest.mark.parametrize("arguments, message", [
    (["--coco", "{a}", "--coco", "{a}"], "has instance 1 of f1 in 2-D twice"),
    (["--coco", "{empty}"], "no bbobexp_f*.info file"),
    (["--coco", "{a}", "{a}"], "not both nor neither"),
    (["--coco", "{a}", "--label", "x", "--label", "y"], "2 --label for 1 folders"),
])
def test_refused_input_writes_nothing(tmp_path, arguments, message):
    folders = {"a": coco_folder(tmp_path / "a", "alg", HAND), "empty": str(tmp_path)}
    out = tmp_path / "out.png"
    finished = call_tool("plot-ecdf", *[argument.format(**folders) for argument in arguments], "-o", out)
    assert finished.returncode == 2 and message in finished.stderr
    assert not out.exists()


def test_a_figure_with_a_panel_per_dimension(tmp_path):
    folder = coco_folder(tmp_path / "a", "alg", {**HAND, (1, 5): [(1, 50, [(1, 3)])]})
    out = tmp_path / "out.png"
    assert call_tool("plot-ecdf", "--coco", folder, "-o", out).returncode == 0
    assert out.stat().st_size > 0
