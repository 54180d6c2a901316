"""deopt.minimize: the reference experiment from Python, the callback,
exceptions, nested runs, seeds and the result's fields."""

import math
import pickle
import subprocess
import sys
import types

import numpy
import pytest

import deopt
from conftest import assert_same_run, pinned_records, styblinski_tang

REFERENCE = pinned_records("reference.csv")
REFERENCE_SETTINGS = {"bounds": [(-5.0, 5.0)] * 7, "np": 70, "mutation": 0.8, "recombination": 0.9,
                      **deopt.REFERENCE}


def styblinski_tang_gradient(x):
    return [0.5 * ((math.pow(xi, 3.0) * 4 - xi * 32) + 5) for xi in x.tolist()]


def sphere(x, centre=0.25):
    return float(((x - centre) ** 2).sum())


def test_reference_experiment_equals_the_program_run_for_run():
    for record in REFERENCE:
        result = deopt.minimize(styblinski_tang, jac=styblinski_tang_gradient, seed=record["seed"],
                                **REFERENCE_SETTINGS)
        assert_same_run(result, record)
        assert result.success and result.seed == record["seed"]


def test_result_fields():
    result = deopt.minimize(sphere, [(-1, 1)] * 3, seed=4)
    assert isinstance(result.x, numpy.ndarray) and result.x.dtype == numpy.float64
    assert result.fun == sphere(result.x)
    assert result.status == deopt.Status.CONVERGED and result.success
    assert result.message == "the population's values span less than the spread"
    assert result.njev == 0 and result.nfev > result.nit * 30  # central differences, counted in nfev
    assert abs(result.x - 0.25).max() < 1e-3
    assert isinstance(result, deopt.OptimizeResult)


def test_without_scipy_the_result_is_a_dict_with_attributes():
    script = """
import sys
sys.modules["scipy"] = None  # as if SciPy were not installed
import deopt
result = deopt.minimize(lambda x: float(x @ x), [(-1, 1)], seed=1)
assert isinstance(result, dict) and result.fun == result["fun"] and result.nit > 0
assert deopt.OptimizeResult is type(result) and "nfev" in repr(result)
try:
    result.absent
except AttributeError:
    print("attribute access as SciPy's")
"""
    output = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True).stdout
    assert output == "attribute access as SciPy's\n"


def test_every_call_gets_a_new_array_of_its_own():
    kept = []

    def keep(x):
        kept.append(x)
        value = sphere(x)
        x[:] = 100.0  # writing into it cannot disturb the run
        return value

    result = deopt.minimize(keep, [(-1, 1)] * 2, seed=3, maxiter=5)
    assert len({id(x) for x in kept}) == len(kept) == result.nfev
    untouched = deopt.minimize(sphere, [(-1, 1)] * 2, seed=3, maxiter=5)
    assert (result.fun, result.x.tolist()) == (untouched.fun, untouched.x.tolist())


def test_args_reach_func_and_jac():
    seen = set()

    def func(x, centre, tag):
        seen.add(tag)
        return sphere(x, centre)

    def jac(x, centre, tag):
        seen.add(tag)
        return 2 * (x - centre)

    result = deopt.minimize(func, [(-1, 1)] * 2, args=(0.5, "tag"), jac=jac, seed=2)
    assert seen == {"tag"} and result.njev > 0
    assert abs(result.x - 0.5).max() < 1e-3


def test_bounds_as_an_object_with_lb_and_ub():
    box = types.SimpleNamespace(lb=[-1.0, -2.0], ub=2.0)  # the upper bound broadcast, as SciPy's Bounds
    pairs = deopt.minimize(sphere, [(-1.0, 2.0), (-2.0, 2.0)], seed=8)
    assert deopt.minimize(sphere, box, seed=8).x.tolist() == pairs.x.tolist()


# success as SciPy's: false at the iteration limit and the evaluation budget,
# whether the budget ends the run or the evolution's share of it (the polish
# keeping polish_maxfev, at most half, for itself).
@pytest.mark.parametrize("settings, status, success", [
    ({"maxiter": 3}, deopt.Status.GENERATION_LIMIT, False),
    ({"maxfev": 200, "polish": False}, deopt.Status.EVALUATION_BUDGET, False),
    ({"maxfev": 200}, deopt.Status.EVOLUTION_BUDGET, False),
    ({"target": 0.01}, deopt.Status.TARGET_REACHED, True),
])
def test_stop_reasons(settings, status, success):
    result = deopt.minimize(sphere, [(-1, 1)] * 3, seed=5, **settings)
    assert result.status == status and result.success == success
    if status == deopt.Status.EVALUATION_BUDGET:
        assert result.nfev == settings["maxfev"]
    if status == deopt.Status.EVOLUTION_BUDGET:
        # The evolution's generations of 30 end at the first past 100.
        assert 120 < result.nfev <= 200 and result.polish_end != deopt.PolishEnd.NOT_RUN


def test_x0_is_the_first_point_and_the_other_members_are_the_run_without_it():
    def recording(points):
        def func(x):
            points.append(x.tolist())
            return sphere(x)
        return func

    plain, started = [], []
    deopt.minimize(recording(plain), [(-1, 1)] * 3, seed=8, np=9, maxiter=2)
    result = deopt.minimize(recording(started), [(-1, 1)] * 3, seed=8, np=9, maxiter=2, x0=numpy.array([0.5, 0, -1]))
    assert started[0] == [0.5, 0.0, -1.0] != plain[0]
    assert started[1:9] == plain[1:9]
    assert result.nfev == len(started)

    # The Optimizer takes it too, and carries it through a pickle.
    optimizer = deopt.Optimizer([(-1, 1)] * 3, seed=8, np=9, maxiter=2, x0=[0.5, 0, -1], batch=4)
    assert optimizer.ask()[0].tolist() == [0.5, 0.0, -1.0]
    optimizer.tell([sphere(x) for x in optimizer.ask()])
    optimizer = pickle.loads(pickle.dumps(optimizer))
    while not optimizer.done:
        optimizer.tell([sphere(x) for x in optimizer.ask()])
    assert (optimizer.result().fun, optimizer.result().nfev) == (result.fun, result.nfev)
    assert optimizer.result().x.tolist() == result.x.tolist()


def test_a_population_that_cannot_evolve_is_no_success():
    result = deopt.minimize(lambda x: math.nan, [(-1, 1)] * 2, seed=1)
    assert result.status == deopt.Status.CANNOT_EVOLVE and not result.success
    assert math.isnan(result.fun) and numpy.isnan(result.x).all()


class _Watched:
    """An objective that remembers the lowest value it gave inside its box and
    whether it was ever called outside."""

    def __init__(self, func, low, high):
        self.func, self.low, self.high = func, low, high
        self.lowest, self.outside = math.inf, False

    def __call__(self, x):
        self.outside = self.outside or bool(((x < self.low) | (x > self.high)).any())
        value = self.func(x)
        self.lowest = min(self.lowest, value)
        return value


@pytest.mark.parametrize("seed", range(1, 9))
def test_fun_is_the_lowest_value_evaluated_inside_the_box_differences_included(seed):
    # Without jac the polish's central differences are calls like any other.
    watched = _Watched(lambda x: float((x ** 2).sum() + math.cos(7 * x[0])), -5.0, 5.0)
    result = deopt.minimize(watched, [(-5, 5)] * 2, seed=seed, np=12)
    assert result.fun == watched.lowest and not watched.outside


@pytest.mark.parametrize("polish", ["armijo", "golden", "fibonacci"])
def test_an_objective_defined_only_on_its_box_is_never_called_outside(polish):
    def roots(x):
        if (x < 0).any():
            raise ValueError("square root of a negative number")
        return float(numpy.sqrt(x).sum())
    watched = _Watched(roots, 0.0, 1.0)
    result = deopt.minimize(watched, [(0, 1)] * 2, seed=1, polish=polish, polish_moves=200)
    assert not watched.outside and result.fun == watched.lowest


def test_huge_values_are_values():
    watched = _Watched(lambda x: 1e120 * (1 + float((x ** 2).sum())), -5.0, 5.0)
    result = deopt.minimize(watched, [(-5, 5)] * 2, seed=2)
    assert result.fun == watched.lowest and numpy.isfinite(result.x).all()


@pytest.mark.parametrize("generator, draw", [
    (lambda: numpy.random.default_rng(11), lambda g: g.integers(1, 2**32)),
    (lambda: numpy.random.RandomState(11), lambda g: g.randint(1, 2**32, dtype=numpy.int64)),
])
def test_seed_from_a_numpy_generator_is_one_draw(generator, draw):
    given = generator()
    first = deopt.minimize(sphere, [(-1, 1)], seed=given)
    second = deopt.minimize(sphere, [(-1, 1)], seed=given)  # the draw advanced it
    expected = generator()
    assert (first.seed, second.seed) == (draw(expected), draw(expected))
    assert first.seed != second.seed


def test_seed_from_the_system():
    fresh = deopt.minimize(sphere, [(-1, 1)] * 2)
    again = deopt.minimize(sphere, [(-1, 1)] * 2, seed=fresh.seed)
    assert 1 <= fresh.seed < 2**32 and (again.fun, again.nfev) == (fresh.fun, fresh.nfev)


def test_a_loop_over_range_makes_as_many_runs_as_seeds():
    # SciPy takes seed=0, so a loop over range(10) is common: seed 0 is a run
    # of its own, not seed 1's again, and the other seeds are as they were.
    runs = [deopt.minimize(sphere, [(-1, 1)] * 2, seed=seed, maxiter=5, polish="none") for seed in range(10)]
    assert [run.seed for run in runs] == list(range(10))
    assert len({(run.fun, tuple(run.x)) for run in runs}) == 10
    assert deopt.minimize(sphere, [(-1, 1)] * 2, seed=0, maxiter=5, polish="none").x.tolist() == runs[0].x.tolist()


def test_scipy_forms_of_args_and_polish():
    plain = deopt.minimize(sphere, [(-1, 1)] * 2, args=(0.5,), seed=3)
    assert deopt.minimize(sphere, [(-1, 1)] * 2, (0.5,), seed=3).x.tolist() == plain.x.tolist()
    for flag, name in [(True, "armijo"), (False, "none")]:
        by_flag = deopt.minimize(sphere, [(-1, 1)] * 2, seed=3, polish=flag)
        by_name = deopt.minimize(sphere, [(-1, 1)] * 2, seed=3, polish=name)
        assert (by_flag.fun, by_flag.nfev, by_flag.polish_moves) == (by_name.fun, by_name.nfev, by_name.polish_moves)
    assert plain.polish_moves > 0 and deopt.minimize(sphere, [(-1, 1)] * 2, seed=3, polish=False).polish_moves == 0


def test_callback_sees_every_generation_and_leaves_the_run_unchanged():
    seen = []

    def callback(intermediate_result):
        seen.append(intermediate_result)
        return False

    result = deopt.minimize(sphere, [(-1, 1)] * 3, seed=6, callback=callback)
    plain = deopt.minimize(sphere, [(-1, 1)] * 3, seed=6)
    assert (result.fun, result.nfev, result.nit) == (plain.fun, plain.nfev, plain.nit)
    # The polish's iterations are shown too, after the last generation.
    polish = [shown for shown in seen if shown.polish_moves > 0]
    seen = [shown for shown in seen if shown.polish_moves == 0]
    assert [shown.polish_moves for shown in polish] == list(range(1, len(polish) + 1))
    assert all(shown.nit == result.nit for shown in polish)
    assert [shown.nit for shown in seen] == list(range(1, result.nit + 1))
    for shown in seen:
        assert sphere(shown.x) == shown.fun <= shown.population_best <= shown.population_worst
    assert all(a.nfev < b.nfev for a, b in zip(seen, seen[1:]))
    # Converged: the span fell below spread, and SciPy's convergence figure exceeds 1 there alone.
    assert [shown.convergence > 1 for shown in seen] == [False] * (result.nit - 1) + [True]


def test_scipy_1_10_callback_takes_xk_and_convergence():
    seen = []

    def callback(xk, convergence):  # any signature but (intermediate_result)
        seen.append((xk, convergence))
        return len(seen) == 4

    result = deopt.minimize(sphere, [(-1, 1)] * 3, seed=6, callback=callback)
    newer = []
    deopt.minimize(sphere, [(-1, 1)] * 3, seed=6, callback=lambda intermediate_result: newer.append(
        intermediate_result) or len(newer) == 4)
    assert result.status == deopt.Status.CALLBACK_STOP and result.nit == 4
    assert [(xk.tolist(), c) for xk, c in seen] == [(r.x.tolist(), r.convergence) for r in newer]


@pytest.mark.parametrize("stop", ["return True", "raise StopIteration"])
def test_callback_ends_the_evolution_and_the_polish_still_runs(stop):
    def callback(intermediate_result):
        if intermediate_result.nit == 4 and intermediate_result.polish_moves == 0:
            if stop == "return True":
                return True
            raise StopIteration
        return None

    result = deopt.minimize(sphere, [(-1, 1)] * 3, seed=6, callback=callback)
    unpolished = deopt.minimize(sphere, [(-1, 1)] * 3, seed=6, maxiter=4, polish="none")
    # As SciPy's: a run the callback stopped is no success.
    assert result.status == deopt.Status.CALLBACK_STOP and not result.success and result.nit == 4
    assert result.fun < unpolished.fun


def test_callback_hears_of_each_lbfgsb_iteration_and_ends_the_polish():
    def rosenbrock(x):
        return float(numpy.sum(100.0 * (x[1:] - x[:-1] ** 2) ** 2 + (1.0 - x[:-1]) ** 2))

    moves = []

    def callback(intermediate_result):
        moves.append(intermediate_result.polish_moves)
        return intermediate_result.polish_moves >= 2

    result = deopt.minimize(rosenbrock, [(-2.0, 2.0)] * 4, seed=7, callback=callback)
    assert result.polish_end == deopt.PolishEnd.OBSERVER_STOP and result.polish_moves == 2
    assert moves[-2:] == [1, 2] and set(moves[:-2]) == {0}
    # A callback can tell the polish's reports from the generations' and let the polish run.
    whole = deopt.minimize(rosenbrock, [(-2.0, 2.0)] * 4, seed=7,
                           callback=lambda intermediate_result: intermediate_result.polish_moves >= 10 ** 9)
    assert whole.polish_end == deopt.PolishEnd.CONVERGED and whole.polish_moves > 2


class Raised(Exception):
    pass


@pytest.mark.parametrize("where", ["func", "jac", "callback"])
def test_an_exception_propagates_as_raised(where):
    raised = Raised(where)
    calls = {"func": 0}

    def func(x):
        calls["func"] += 1
        if where == "func" and calls["func"] == 50:
            raise raised
        return sphere(x)

    def fail(*_):
        raise raised

    with pytest.raises(Raised) as caught:
        deopt.minimize(func, [(-1, 1)] * 2, seed=1, jac=fail if where == "jac" else None,
                       callback=fail if where == "callback" else None)
    assert caught.value is raised


@pytest.mark.parametrize("returned, error, words", [
    (lambda x: "low", TypeError, "func returned str"),
    (lambda x: [1.0, 2.0], TypeError, "func returned list"),
])
def test_a_value_that_is_no_number(returned, error, words):
    with pytest.raises(error, match=words):
        deopt.minimize(returned, [(-1, 1)] * 2, seed=1)


def test_a_gradient_of_the_wrong_length():
    with pytest.raises(ValueError, match="jac: 3 entries for 2 variables"):
        deopt.minimize(sphere, [(-1, 1)] * 2, seed=1, jac=lambda x: [0.0, 0.0, 0.0])


def test_a_run_nested_in_func_leaves_the_outer_run_unchanged():
    inner_results = []

    def outer(x):
        if len(inner_results) < 20:
            inner_results.append(deopt.minimize(sphere, [(-1, 1)], seed=99, maxiter=3).fun)
        return styblinski_tang(x)

    record = REFERENCE[0]
    result = deopt.minimize(outer, jac=styblinski_tang_gradient, seed=record["seed"], **REFERENCE_SETTINGS)
    assert_same_run(result, record)
    assert len(set(inner_results)) == 1


def test_dir_shows_the_api_alone():
    assert dir(deopt) == sorted(["minimize", "Optimizer", "run", "problems", "OptimizeResult", "Status",
                                 "PolishEnd", "REFERENCE", "__version__"])


# How the polish ended, as a PolishEnd and in words, for each way it can end
# that a keyword asks for.
@pytest.mark.parametrize("settings, end", [
    ({"polish": False}, deopt.PolishEnd.NOT_RUN),
    ({"polish_moves": 1}, deopt.PolishEnd.MOVE_LIMIT),
    ({"polish": "lbfgsb", "polish_maxfev": 3}, deopt.PolishEnd.POLISH_BUDGET),
    ({"polish": "lbfgsb"}, deopt.PolishEnd.CONVERGED),
])
def test_the_polish_end_is_given_as_a_polish_end_and_in_words(settings, end):
    result = deopt.minimize(lambda x: float(x @ x) + abs(x[0]), [(-5.0, 5.0)] * 2, seed=1, **settings)
    assert result.polish_end is end
    assert result.polish_status == {deopt.PolishEnd.NOT_RUN: "no polish ran",
                                    deopt.PolishEnd.MOVE_LIMIT: "the polish reached its move limit",
                                    deopt.PolishEnd.POLISH_BUDGET: "the polish spent its own evaluation budget",
                                    deopt.PolishEnd.CONVERGED: "the polish met its tolerance: the RMS gradient, or L-BFGS-B's factr or pgtol",
                                    }[end]


def test_ctrl_c_while_scipy_is_imported_leaves_the_module_usable():
    pytest.importorskip("scipy")
    # SIGINT while SciPy's packages are half imported, from an import hook:
    # it used to leave every later call failing with AttributeError.
    script = """
import importlib.abc, signal, sys
import deopt

class InterruptOnce(importlib.abc.MetaPathFinder):
    def find_spec(self, name, path=None, target=None):
        if name == "scipy.version":
            sys.meta_path.remove(self)
            signal.raise_signal(signal.SIGINT)
        return None

sys.meta_path.insert(0, InterruptOnce())
sphere = lambda x: float(x @ x)
try:
    deopt.minimize(sphere, [(-1, 1)], seed=1)
except KeyboardInterrupt:
    print("interrupted")
result = deopt.minimize(sphere, [(-1, 1)], seed=1)
print(type(result).__module__.split(".")[0], result.nit > 0)
"""
    output = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True).stdout
    assert output == "interrupted\nscipy True\n"
