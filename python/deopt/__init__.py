"""Global minimisation by differential evolution with tournament-chosen donors
and a steepest-descent polish: the Python interface of deopt.

minimize(func, bounds, ...) minimises a function of your own over a box, with
SciPy's names where they mean the same and other names where they do not; run(problem, ...) repeats the method
over seeds on a problem of deopt's test suite, on worker threads, exactly as
the deopt program does; problems() lists that suite.

Every run is a function of its seed and settings alone: the same call gives
the same result bit for bit, whatever else runs in the process.
"""

# Private names: only the API is public (dir(deopt) shows __all__).
import contextlib as _contextlib
import enum as _enum
import inspect as _inspect
import math as _math
import numbers as _numbers
import secrets as _secrets
import signal as _signal
import threading as _threading

import numpy as _numpy

from . import _deopt

__version__ = _deopt.__version__
__all__ = ["minimize", "run", "problems", "OptimizeResult", "Status"]

#: Why the evolution of a run ended: the ``status`` of a result.
Status = _enum.IntEnum("Status", _deopt.STOP_REASONS)

_LARGEST_SEED = 2**32 - 1
_SMALLEST_INT, _LARGEST_INT = -(2**31), 2**31 - 1
_LARGEST_LONG = 2**63 - 1


class _Result(dict):
    """A dict whose keys are also attributes, as scipy.optimize.OptimizeResult."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError as missing:
            raise AttributeError(name) from missing

    __setattr__ = dict.__setitem__
    __delattr__ = dict.__delitem__

    def __repr__(self):
        if not self:
            return type(self).__name__ + "()"
        width = max(map(len, self)) + 1
        return "\n".join(f"{key.rjust(width)}: {value!r}" for key, value in self.items())

    def __dir__(self):
        return list(self.keys())


@_contextlib.contextmanager
def _interrupt_deferred():
    """Ctrl-C in the block comes as KeyboardInterrupt once the block is done.

    Only the main thread receives KeyboardInterrupt, and only there can the
    handler be changed; elsewhere the block runs as it is."""
    if _threading.current_thread() is not _threading.main_thread() or _signal.getsignal(_signal.SIGINT) is None:
        yield
        return
    came = []
    previous = _signal.signal(_signal.SIGINT, lambda number, frame: came.append(number))
    try:
        yield
    finally:
        _signal.signal(_signal.SIGINT, previous)
        if came:
            _signal.raise_signal(_signal.SIGINT)  # to the handler that was there


_result_classes = []  # the class of results, once known


def _result_class():
    # SciPy's own class when SciPy is there, so that results mix with its
    # optimisers'; imported on first use, since importing scipy.optimize
    # takes longer than everything else deopt does at import. An interrupt
    # in the middle of that import would leave SciPy's packages half
    # initialised for the rest of the process, so Ctrl-C waits for its end.
    if not _result_classes:
        with _interrupt_deferred():
            try:
                from scipy.optimize import OptimizeResult as scipy_result
            except ImportError:
                scipy_result = _Result
        _result_classes.append(scipy_result)
    return _result_classes[0]


def __getattr__(name):
    if name == "OptimizeResult":
        return _result_class()
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__():
    return sorted(__all__ + ["__version__"])


def _integer(name, value, low=_SMALLEST_INT, high=_LARGEST_INT):
    if isinstance(value, bool) or not isinstance(value, _numbers.Integral):
        raise TypeError(f"{name}: expected an integer, got {type(value).__name__}")
    value = int(value)
    if not low <= value <= high:
        raise ValueError(f"{name} = {value}: accepted: {low} .. {high}")
    return value


def _real(name, value):
    if isinstance(value, bool) or not isinstance(value, _numbers.Real):
        raise TypeError(f"{name}: expected a number, got {type(value).__name__}")
    return float(value)


def _callable(name, value, optional=True):
    if (value is None and optional) or callable(value):
        return value
    raise TypeError(f"{name}: expected a callable{' or None' if optional else ''}, got {type(value).__name__}")


def _text(name, value):
    if not isinstance(value, str):
        raise TypeError(f"{name}: expected a str, got {type(value).__name__}")
    return value


def _polish_name(polish):
    """The polish's name from a name, or from SciPy's True (deopt's Armijo polish) and False (none)."""
    if isinstance(polish, bool):
        return "armijo" if polish else "none"
    return _text("polish", polish)


def _box(bounds):
    """The lower and upper bounds, as lists, from (low, high) pairs or an object with lb and ub."""
    expected = "expected a sequence of (low, high) pairs or an object with lb and ub"
    try:
        if hasattr(bounds, "lb") and hasattr(bounds, "ub"):
            lower, upper = _numpy.broadcast_arrays(_numpy.atleast_1d(_numpy.asarray(bounds.lb, dtype=float)),
                                                   _numpy.atleast_1d(_numpy.asarray(bounds.ub, dtype=float)))
        else:
            pairs = _numpy.asarray(bounds, dtype=float)
            lower, upper = (pairs[:, 0], pairs[:, 1]) if pairs.ndim == 2 and pairs.shape[1] == 2 else (pairs, None)
    except (TypeError, ValueError) as error:
        raise TypeError(f"bounds: {expected} ({error})") from None
    if lower.size == 0:
        raise ValueError(f"bounds: {expected}, for at least one variable")
    if upper is None or lower.ndim != 1:
        raise ValueError(f"bounds: {expected}; got an array of shape {lower.shape}")
    return lower.tolist(), upper.tolist()


def _seed(seed):
    """The run's seed from an int, a numpy Generator or RandomState, or None (a fresh one)."""
    if seed is None:
        return 1 + _secrets.randbelow(_LARGEST_SEED)
    # One draw of 1 .. 2**32 - 1, which advances the generator as any draw does.
    if isinstance(seed, _numpy.random.Generator):
        return int(seed.integers(1, _LARGEST_SEED + 1))
    if isinstance(seed, _numpy.random.RandomState):
        return int(seed.randint(1, _LARGEST_SEED + 1, dtype=_numpy.int64))
    return _integer("seed", seed, 1, _LARGEST_SEED)


def _takes_intermediate_result(callback):
    """Whether callback is SciPy's newer callback(intermediate_result), told
    as SciPy tells it: its one parameter is named intermediate_result."""
    try:
        return set(_inspect.signature(callback).parameters) == {"intermediate_result"}
    except (TypeError, ValueError):  # no signature to read: the older form
        return False


def _observer(callback, spread):
    """The callback as the module calls it, with the generation's figures: true to stop.

    callback(intermediate_result) gets an OptimizeResult; the older
    callback(xk, convergence) gets the best point and spread over the span of
    the population's values, which exceeds 1 once the evolution converges."""
    result = _result_class()
    newer = _takes_intermediate_result(callback)

    def observe(x, fun, nit, nfev, population_best, population_worst):
        span = population_worst - population_best
        convergence = spread / span if span > 0 else _math.inf
        try:
            if newer:
                return bool(callback(result(x=x, fun=fun, nit=nit, nfev=nfev, convergence=convergence,
                                            population_best=population_best, population_worst=population_worst)))
            return bool(callback(x, convergence))
        except StopIteration:
            return True

    return observe


# SciPy's differential_evolution keywords that deopt does not offer, with what to do instead.
_NOT_OFFERED = {
    "tol": "its convergence test is the span of the population's values below spread, not SciPy's standard "
           "deviation relative to the mean value; use spread",
    "atol": "use spread, the span of the population's values below which the evolution has converged",
    "popsize": "use np, the population size itself (SciPy's popsize multiplies the number of variables)",
    "strategy": "its three donors always come from size-4 tournaments",
    "init": "its first population is drawn uniformly in the box from the seed",
    "x0": "its first population is drawn from the seed alone",
    "constraints": "it minimises over the box alone; add a penalty for the constraint to func",
    "integrality": "round the integer variables inside func",
    "disp": "use callback to show progress",
    "updating": "its improved members always replace their parents at once, as SciPy's 'immediate'",
    "workers": "func is called on the calling thread; run several minimize calls on threads of your own",
    "vectorized": "func is called with one point at a time",
    "rng": "use seed",
}


def _refuse_unoffered(keywords):
    for keyword in keywords:
        if keyword in _NOT_OFFERED:
            raise TypeError(f"minimize: deopt does not offer {keyword}: {_NOT_OFFERED[keyword]}")
        raise TypeError(f"minimize() got an unexpected keyword argument {keyword!r}")


def _mutation(mutation):
    if isinstance(mutation, (tuple, list)):
        raise TypeError("mutation: deopt does not offer dithering (a (low, high) pair); give one F > 0")
    return _real("mutation", mutation)


def _result(fields, seed):
    fields["status"] = Status(fields["status"])
    fields["seed"] = seed
    return _result_class()(fields)


_DEFAULT = _deopt.MINIMIZE_DEFAULTS


def minimize(func, bounds, args=(), *, jac=None, seed=None, np=None, mutation=_DEFAULT["mutation"],
             recombination=_DEFAULT["recombination"], maxiter=_DEFAULT["maxiter"], maxfev=None, target=None,
             spread=_DEFAULT["spread"], polish="armijo", polish_tol=_DEFAULT["polish_tol"],
             polish_moves=_DEFAULT["polish_moves"], callback=None, **unoffered):
    """Minimises func over a box by differential evolution and a polish.

    The call reads as scipy.optimize.differential_evolution's where deopt
    means the same; docs/python.md lists every keyword of SciPy's with what
    deopt does with it. One SciPy does not offer is refused with TypeError
    saying what to use instead, and so is one that means something else in
    deopt, such as tol (see spread).

    Parameters
    ----------
    func : callable ``func(x, *args) -> float``
        The objective; ``x`` is a new float64 array of n entries at every call.
    bounds : sequence of (low, high) pairs, or an object with ``lb`` and ``ub``
        The box, which gives the number of variables n. Finite, low <= high.
    args : tuple
        Extra arguments of func and jac (third, as in SciPy).
    jac : callable ``jac(x, *args) -> n numbers``, optional
        The gradient, for the polish. Without it, central differences stand in,
        and their 2n calls of func count in ``nfev``.
    seed : int in 1 .. 2**32 - 1, numpy.random.Generator or RandomState, or None
        Every draw of the run follows from it. A Generator or RandomState gives
        one draw of an integer in 1 .. 2**32 - 1 (``integers`` or ``randint``),
        which becomes the seed; None takes a fresh seed from the system. The
        result carries the seed used.
    np : int, optional
        Population size, at least 3; None (or 0): 10 per variable.
    mutation : float
        The differential weight F > 0; one number (SciPy's dithering pair is
        not offered).
    recombination : float
        The crossover rate CR, 0 < CR < 1.
    maxiter : int
        Generation limit, at least 1.
    maxfev : int, optional
        The run, polish included, makes at most this many calls of func.
    target : float, optional
        The evolution stops once the best value is at or below it.
    spread : float
        The evolution has converged once the population's values span less:
        max - min < spread, an absolute figure.
    polish : str or bool
        The line search of the steepest-descent polish: "armijo", "golden",
        "fibonacci", or "none" for no polish; True is "armijo", False "none".
    polish_tol : float
        The polish stops at this root-mean-square gradient.
    polish_moves : int
        The polish stops after this many moves; 0: no limit.
    callback : callable, optional
        Called after every generation, in one of SciPy's two forms, told
        apart as SciPy does: ``callback(intermediate_result)`` (the one
        parameter so named) gets an OptimizeResult of ``x`` and ``fun`` (the
        best so far), ``nit``, ``nfev``, ``convergence``, ``population_best``
        and ``population_worst``; any other gets ``callback(xk,
        convergence)``, ``convergence`` being spread / (population_worst -
        population_best), above 1 once the evolution has converged. Returning
        True, or raising StopIteration, ends the evolution after that
        generation (CALLBACK_STOP); the polish still runs.

    Returns
    -------
    OptimizeResult
        ``x``, ``fun``: the lowest value evaluated inside the box, and where;
        ``nfev`` (every call of func), ``njev`` (calls of jac), ``nit``
        (generations), ``nmoves`` (the polish's moves), ``status`` (a Status:
        why the evolution ended), ``message``, ``seed``, and ``success``, as
        SciPy's: the evolution converged (CONVERGED) or reached ``target``
        (TARGET_REACHED); false when it ran into maxiter or maxfev, the
        callback stopped it, or it failed. When no point had a value below
        1e100, ``x`` and ``fun`` are NaN.

    An exception raised by func, jac or callback ends the run and is raised
    here unchanged; Ctrl-C ends it with KeyboardInterrupt.
    """
    _refuse_unoffered(unoffered)
    func = _callable("func", func, optional=False)
    jac = _callable("jac", jac)
    callback = _callable("callback", callback)
    lower, upper = _box(bounds)
    seed = _seed(seed)
    spread = _real("spread", spread)
    fields = _deopt.minimize(
        func, jac, args if isinstance(args, tuple) else (args,), lower, upper,
        np=0 if np is None else _integer("np", np),
        mutation=_mutation(mutation),
        recombination=_real("recombination", recombination),
        maxiter=_integer("maxiter", maxiter),
        maxfev=0 if maxfev is None else _integer("maxfev", maxfev, 1, _LARGEST_LONG),
        target=-_math.inf if target is None else _real("target", target),
        spread=spread,
        polish=_polish_name(polish),
        polish_tol=_real("polish_tol", polish_tol),
        polish_moves=_integer("polish_moves", polish_moves),
        seed=seed,
        callback=None if callback is None else _observer(callback, spread))
    return _result(fields, seed)


def _setting_text(keyword, value):
    """A keyword argument of run as the program reads its setting: "12", "0.5", "none"."""
    if keyword == "problem":
        return _text(keyword, value)
    if keyword == "polish":
        return _polish_name(value)
    if keyword in _RUN_REALS:
        return repr(_real(keyword, value))
    return str(_integer(keyword, value, -_LARGEST_LONG - 1, _LARGEST_LONG))


_RUN_REALS = {"mutation", "recombination", "target_gap", "tolerance"}


def run(problem, dim=None, *, runs=None, seed=None, jobs=None, np=None, mutation=None, recombination=None,
        maxiter=None, maxfev=None, target_gap=None, polish=None, polish_moves=None, tolerance=None):
    """Runs a problem of the suite from seeds seed .. seed + runs - 1.

    The runs are those of the deopt program with the same settings (``deopt
    --problem P --dim N --runs R --seed S ...``), bit for bit: its settings,
    read and checked by the program's own rules, and its runner, on ``jobs``
    worker threads while other Python threads go on. A keyword left at None
    takes the program's default, shown in brackets.

    Parameters
    ----------
    problem : str
        A name of problems(), such as "styblinski-tang".
    dim : int, optional
        Number of variables, for a problem of any size [{dim}].
    runs : int
        Number of runs [{runs}].
    seed : int
        The first seed; every seed of the runs within 1 .. 2**32 - 1 [{seed}].
    jobs : int, optional
        Worker threads [one per core]. A thread the system cannot start is
        done without, as in the program; the results are the same.
    np : int
        Population size: 0 or at least 3 [{np}].
    mutation, recombination : float
        The differential weight F > 0 [{mutation}] and the crossover rate,
        0 < CR < 1 [{recombination}].
    maxiter : int
        Generation limit [{maxiter}].
    maxfev : int
        Evaluations each whole run may make, polish included; 0 for no
        budget [{maxfev}] (``--max-evaluations``).
    target_gap : float, optional
        The evolution stops once its best value is within target_gap >= 0 of
        the known minimum; the polish still runs [{target_gap}]
        (``--target-gap``).
    polish : str or bool
        The polish's line search: "armijo", "golden", "fibonacci" or "none";
        True is "armijo", False "none" [{polish}].
    polish_moves : int
        The polish stops after this many moves, at least 1 [{polish_moves}].
    tolerance : float
        A run reaches the known minimum f* when its best value f has
        ``|f - f*| <= tolerance (1 + |f*|)`` [{tolerance}].

    Returns
    -------
    list of OptimizeResult
        One per run in seed order: ``seed``, ``x``, ``fun``, ``nfev``,
        ``njev``, ``nit``, ``nmoves`` (the polish's moves), ``status``,
        ``message``, ``success`` (as for minimize: the evolution converged or
        reached its target) and ``reached_minimum`` (the program's
        ``success`` column: ``fun`` reached the known minimum).

    Ctrl-C abandons the runs and raises KeyboardInterrupt.
    """
    given = {"problem": problem, "dim": dim, "runs": runs, "seed": seed, "np": np, "mutation": mutation,
             "recombination": recombination, "maxiter": maxiter, "maxfev": maxfev, "target_gap": target_gap,
             "polish": polish, "polish_moves": polish_moves, "tolerance": tolerance}
    settings = {keyword: _setting_text(keyword, value) for keyword, value in given.items() if value is not None}
    results = _deopt.run(settings, None if jobs is None else _integer("jobs", jobs))
    return [_result(fields, fields["seed"]) for fields in results]


run.__doc__ = run.__doc__.format(**_deopt.RUN_DEFAULTS)


def problems():
    """The problems of the suite, in listing order, each a dict: ``name``,
    ``title``, ``dimension`` (the sizes accepted: "2", "any n >= 1"),
    ``default_dimension``, and at that dimension ``lower``, ``upper``,
    ``minimum`` and ``minimiser``."""
    return _deopt.problems()
