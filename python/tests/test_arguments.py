"""Bad arguments of minimize and run: the error names the argument, and
nothing runs."""

import math

import pytest

import deopt

BOX = [(-1.0, 1.0)] * 2


def never_called(x):
    raise AssertionError("func was called")


@pytest.mark.parametrize("arguments, error, words", [
    ({"func": 1}, TypeError, "func: expected a callable"),
    ({"bounds": "box"}, TypeError, "bounds: expected"),
    ({"bounds": [(0.0, 1.0, 2.0)]}, ValueError, "bounds: expected"),
    ({"bounds": []}, ValueError, "bounds: .*at least one variable"),
    ({"bounds": [(1.0, 0.0)]}, ValueError, "bounds: bound 0: the lower bound 1 lies above"),
    ({"bounds": [(0.0, math.inf)]}, ValueError, "bounds: bound 0: .* is not finite"),
    ({"jac": 3}, TypeError, "jac: expected a callable or None"),
    ({"callback": "print"}, TypeError, "callback: expected a callable or None"),
    ({"seed": -1}, ValueError, r"seed = -1: accepted: 0 \.\. 4294967295"),
    ({"seed": 2**32}, ValueError, "seed = 4294967296"),
    ({"seed": 1.5}, TypeError, "seed: expected an integer"),
    ({"np": 2}, ValueError, "np = 2: accepted: 0 .* or at least 3"),
    ({"np": 10.0}, TypeError, "np: expected an integer"),
    ({"mutation": 0}, ValueError, "mutation = 0: accepted: a finite number > 0"),
    ({"mutation": "0.8"}, TypeError, "mutation: expected a number"),
    ({"recombination": 1}, ValueError, "recombination = 1: accepted: 0 < recombination < 1"),
    ({"maxiter": 0}, ValueError, "maxiter = 0: accepted: at least 1"),
    ({"maxiter": 2**31}, ValueError, "maxiter = 2147483648: accepted"),
    ({"maxiter": True}, TypeError, "maxiter: expected an integer"),
    ({"maxfev": 0}, ValueError, "maxfev = 0"),
    ({"target": math.nan}, ValueError, "target = nan"),
    ({"tol": 0.0}, ValueError, "tol = 0: accepted: a finite number > 0"),
    ({"polish": "newton"}, ValueError, "polish = 'newton': accepted: 'armijo', 'golden', 'fibonacci' or 'none'"),
    ({"polish": None}, TypeError, "polish: expected a str"),
    ({"polish_tol": -1.0}, ValueError, "polish_tol = -1: accepted"),
    ({"polish_moves": -1}, ValueError, "polish_moves = -1: accepted: 0 .*or more"),
])
def test_minimize_refuses(arguments, error, words):
    call = {"func": never_called, "bounds": BOX, **arguments}
    with pytest.raises(error, match=words):
        deopt.minimize(call.pop("func"), call.pop("bounds"), **call)


@pytest.mark.parametrize("arguments, error, words", [
    ({"problem": "nowhere"}, ValueError, "problem = 'nowhere': accepted: styblinski-tang, cosine2, "),
    ({"problem": 7}, TypeError, "problem: expected a str"),
    ({"problem": "branin", "dim": 3}, ValueError, "dim = 3: accepted for branin: 2"),
    ({"dim": 0}, ValueError, "dim = 0: accepted: 1 .."),
    ({"runs": 0}, ValueError, "runs = 0"),
    ({"seed": 0}, ValueError, "seed = 0"),
    ({"seed": 2**32 - 1, "runs": 2}, ValueError, "would use seeds 4294967295 .. 4294967296"),
    ({"jobs": 0}, ValueError, "jobs = 0"),
    ({"tol": -1e-6}, ValueError, "tol = -1e-06: accepted: a finite number > 0"),
    ({"mutation": -0.5}, ValueError, "mutation = -0.5: accepted"),
    ({"polish": "steepest"}, ValueError, "polish = 'steepest'"),
])
def test_run_refuses(arguments, error, words):
    call = {"problem": "styblinski-tang", **arguments}
    with pytest.raises(error, match=words):
        deopt.run(call.pop("problem"), **call)
