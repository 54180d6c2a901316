"""Global minimisation by differential evolution with tournament-chosen donors
and an L-BFGS-B polish: the Python interface of deopt.

minimize(func, bounds, ...) minimises a function of your own over a box, with
SciPy's names where they mean the same and other names where they do not, its
points evaluated here, on a pool of processes, on any map (threads, Dask, MPI)
or by a vectorized func; Optimizer(bounds, ...) is the same run asked and told
in a loop of your own; run(problem, ...) repeats the method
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
import multiprocessing as _multiprocessing
import numbers as _numbers
import os as _os
import pickle as _pickle
import secrets as _secrets
import signal as _signal
import threading as _threading

import numpy as _numpy

from . import _deopt
from . import bbob  # deopt.bbob: the bbob suite and COCO's logger

__version__ = _deopt.__version__
__all__ = ["minimize", "Optimizer", "run", "problems", "OptimizeResult", "Status", "PolishEnd", "REFERENCE"]

#: Why the evolution of a run ended: the ``status`` of a result.
Status = _enum.IntEnum("Status", _deopt.STOP_REASONS)
#: How the polish of a run ended: the ``polish_end`` of a result, which
#: ``polish_status`` says in words.
PolishEnd = _enum.IntEnum("PolishEnd", _deopt.POLISH_ENDS)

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

    The block is given the list of the presses held back so far, which it may
    watch to end early. Only the main thread receives KeyboardInterrupt, and
    only there can the handler be changed; elsewhere the block runs as it is."""
    came = []
    if _threading.current_thread() is not _threading.main_thread() or _signal.getsignal(_signal.SIGINT) is None:
        yield came
        return
    previous = _signal.signal(_signal.SIGINT, lambda number, frame: came.append(number))
    try:
        yield came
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


def _point(name, value):
    """A point as a list of floats from any one-dimensional sequence of real numbers; None: no point."""
    if value is None:
        return []
    try:
        point = _numpy.asarray(value)
    except (TypeError, ValueError) as error:
        raise TypeError(f"{name}: expected a sequence of numbers ({error})") from None
    if point.ndim != 1 or not (_numpy.issubdtype(point.dtype, _numpy.integer)
                               or _numpy.issubdtype(point.dtype, _numpy.floating)):
        raise TypeError(f"{name}: expected a one-dimensional sequence of numbers, got an array of shape "
                        f"{point.shape} and type {point.dtype}")
    return point.astype(float).tolist()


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
    return _integer("seed", seed, 0, _LARGEST_SEED)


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

    def observe(x, fun, nit, nfev, population_best, population_worst, polish_moves):
        span = population_worst - population_best
        convergence = spread / span if span > 0 else _math.inf
        try:
            if newer:
                return bool(callback(result(x=x, fun=fun, nit=nit, nfev=nfev, convergence=convergence,
                                            population_best=population_best, population_worst=population_worst,
                                            polish_moves=polish_moves)))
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
    "constraints": "it minimises over the box alone; add a penalty for the constraint to func",
    "integrality": "round the integer variables inside func",
    "disp": "use callback to show progress",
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
    fields["polish_end"] = PolishEnd(fields["polish_end"])
    fields["seed"] = seed
    return _result_class()(fields)


_DEFAULT = _deopt.MINIMIZE_DEFAULTS


def _bool(name, value):
    if not isinstance(value, bool):
        raise TypeError(f"{name}: expected a bool, got {type(value).__name__}")
    return value


# How a keyword of the option table is read where its default's type does not
# say it all: None for "none" (the library's 0, or no target), the least value
# accepted, and the settings with a reading of their own.
_NONE_AS = {"np": 0, "maxfev": 0, "maxcalls": 0, "polish_maxfev": 0, "batch": 0, "target": -_math.inf}
_RANGES = {"seed": (0, _LARGEST_SEED), "maxfev": (1, _LARGEST_LONG), "maxcalls": (1, _LARGEST_LONG), "polish_maxfev": (1, _LARGEST_LONG),
           "batch": (1,)}
_READINGS = {"mutation": _mutation, "polish": _polish_name, "x0": lambda value: _point("x0", value)}
# The keywords that give the method as it is defined, the deopt program's
# reference experiment, where minimize's defaults differ: minimize(...,
# **deopt.REFERENCE) polishes by steepest descent with an Armijo line search.
REFERENCE = {keyword: None if _NONE_AS.get(keyword, object()) == value else value
             for keyword, value in _deopt.REFERENCE_OPTIONS.items() if value != _DEFAULT[keyword]}
# The table's keywords that minimize and Optimizer hand to the library;
# workers is Python's own (processes or a map), not the library's threads.
_OPTION_KEYWORDS = [row["keyword"] for row in _deopt.OPTION_KEYWORDS if row["keyword"] != "workers"]


def _setting(keyword, value):
    """One setting as the extension reads it, checked for its type."""
    if value is None and keyword in _NONE_AS:
        return _NONE_AS[keyword]
    if keyword in _READINGS:
        return _READINGS[keyword](value)
    default = _DEFAULT[keyword]
    if isinstance(default, bool):
        return _bool(keyword, value)
    if isinstance(default, int):
        return _integer(keyword, value, *_RANGES.get(keyword, ()))
    if isinstance(default, float):
        return _real(keyword, value)
    return _text(keyword, value)


def _settings(given, points_per_round=1, whole_generations=False):
    """The run's settings as the extension reads them, from a dict holding
    every keyword of the option table (a call's locals), each checked for its type."""
    settings = {keyword: _setting(keyword, given[keyword]) for keyword in _OPTION_KEYWORDS}
    settings.update(points_per_round=points_per_round, whole_generations=whole_generations)
    return settings


class _Objective:
    """func(x, *args) as one callable that a map can take, and pickle when func
    and args pickle."""

    def __init__(self, func, args):
        self.func, self.args = func, args

    def __call__(self, x):
        return self.func(x, *self.args)


def _ignore_interrupts():
    # A pool's processes leave Ctrl-C to the process that made the pool,
    # which ends them. They start with SIGINT blocked (_process_pool): one
    # that came since is dropped here.
    _signal.signal(_signal.SIGINT, _signal.SIG_IGN)
    _signal.pthread_sigmask(_signal.SIG_UNBLOCK, {_signal.SIGINT})


@_contextlib.contextmanager
def _process_pool(processes):
    """A multiprocessing pool that Ctrl-C, whenever it comes, neither leaves
    half made nor half ended.

    Ctrl-C at a terminal goes to the pool's processes too. One that came
    before a process ignored it ended the process, and the pool made another
    while it was being ended, which was left running; so the pool is made
    with Ctrl-C deferred, and its processes start with SIGINT blocked, as
    the thread that starts them has it (the pool's own threads, made here,
    too), until _ignore_interrupts.

    At the end the processes finish the evaluations handed out, a batch at
    most, and leave: ending them at once (Pool.terminate) can kill one while
    it holds a lock of the pool's queues, which the pool's own threads then
    wait for for ever. A second Ctrl-C while they finish ends them at once."""
    pool = None
    try:
        # A Ctrl-C deferred here is raised as the block ends, with the pool
        # made: the finally below ends it then too.
        with _interrupt_deferred():
            unblocked = _signal.pthread_sigmask(_signal.SIG_BLOCK, {_signal.SIGINT})
            try:
                pool = _multiprocessing.Pool(processes, initializer=_ignore_interrupts)
            finally:
                _signal.pthread_sigmask(_signal.SIG_SETMASK, unblocked)
        yield pool
    finally:
        if pool is not None:
            try:
                pool.close()
                pool.join()
            except KeyboardInterrupt:
                with _interrupt_deferred():
                    pool.terminate()
                raise


# How often a wait on a pool's batch looks for a Ctrl-C held back.
_PRESS_POLL_SECONDS = 0.05


def _pool_map(pool, objective, points, processes):
    """pool.map(objective, points), with Ctrl-C kept out of the pool's own code.

    KeyboardInterrupt raised amid the pool's bookkeeping can leave a job
    registered whose tasks were never queued, or a lock of its result held,
    and the pool's end then waits for ever. So a press is held back while the
    batch is handed out and waited for, and raised here, between two calls of
    the pool, once the wait sees it."""
    # One even share of the batch per process: Pool.map's own chunks of a
    # quarter of that leave processes idle at a batch's end.
    with _interrupt_deferred() as pressed:
        mapped = pool.map_async(objective, points, chunksize=-(-len(points) // processes))
        while not pressed and not mapped.ready():
            mapped.wait(_PRESS_POLL_SECONDS)
    return mapped.get()


def _processes(workers):
    """The processes of workers: an int >= 1, or -1 for every core."""
    if workers == -1:
        return _os.cpu_count() or 1
    if workers < 1:
        raise ValueError(f"workers = {workers}: accepted: an int >= 1, -1 (every core), "
                         "or a map-like callable workers(func, points)")
    return workers


def _picklable(objective, workers):
    try:
        _pickle.dumps(objective)
    except Exception as error:  # pickle raises more kinds than PicklingError for what it cannot take
        raise TypeError(f"func: workers={workers} evaluates it in other processes, which func and args reach by "
                        f"pickle, and they do not pickle ({type(error).__name__}: {error}); define func at a "
                        "module's top level, or give workers a map of threads, such as "
                        "concurrent.futures.ThreadPoolExecutor().map") from None


def _pool_size(workers):
    """The size of the pool whose map workers is, where its executor tells it
    (concurrent.futures' executors, multiprocessing's pools); one per core otherwise."""
    pool = getattr(workers, "__self__", None)
    for size in (getattr(pool, "_max_workers", None), getattr(pool, "_processes", None)):
        if isinstance(size, int) and size >= 1:
            return size
    return _os.cpu_count() or 1


@_contextlib.contextmanager
def _evaluation(func, args, workers, vectorized, batch):
    """How minimize evaluates its points: (evaluate, evaluator, points_per_round).

    evaluate(points) takes an (S, N) array and gives its S values; None: func
    is called one point at a time on this thread. evaluator names what gives
    the values, for errors; points_per_round is the batch's default. A pool
    of processes made here ends with the block, on any exception and Ctrl-C too."""
    objective = _Objective(func, args)
    if vectorized:
        if workers != 1:
            raise ValueError(f"vectorized: a vectorized func takes whole batches here, so workers = {workers!r} "
                             "has nothing to do; accepted with vectorized=True: workers=1")
        yield (lambda points: func(points.T, *args)), "vectorized func", 1
    elif callable(workers):
        yield (lambda points: list(workers(objective, list(points)))), "workers", _pool_size(workers)
    else:
        processes = _processes(_integer("workers", workers))
        if processes == 1:
            yield (None if batch is None else (lambda points: list(map(objective, points)))), "func", 1
            return
        _picklable(objective, workers)
        with _process_pool(processes) as pool:
            yield (lambda points: _pool_map(pool, objective, points, processes)), "workers", processes


def minimize(func, bounds, args=(), *, jac=None, seed=None, np=None, mutation=_DEFAULT["mutation"],
             recombination=_DEFAULT["recombination"], maxiter=_DEFAULT["maxiter"], maxfev=None, maxcalls=None,
             target=None, spread=_DEFAULT["spread"], polish=_DEFAULT["polish"], polish_tol=_DEFAULT["polish_tol"],
             polish_moves=_DEFAULT["polish_moves"], callback=None, workers=1, vectorized=False,
             updating=_DEFAULT["updating"], batch=None, method=_DEFAULT["method"], restarts=_DEFAULT["restarts"],
             ipop=_DEFAULT["ipop"], spread_relative=_DEFAULT["spread_relative"],
             history_size=_DEFAULT["history_size"], p_best=_DEFAULT["p_best"], archive_rate=_DEFAULT["archive_rate"],
             polish_maxfev=_DEFAULT["polish_maxfev"], lbfgsb_memory=_DEFAULT["lbfgsb_memory"],
             lbfgsb_factr=_DEFAULT["lbfgsb_factr"], lbfgsb_pgtol=_DEFAULT["lbfgsb_pgtol"], x0=None,
             polish_tol_relative=_DEFAULT["polish_tol_relative"], **unoffered):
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
    seed : int in 0 .. 2**32 - 1, numpy.random.Generator or RandomState, or None
        Every draw of the run follows from it; each seed, 0 included, has a
        sequence of its own. A Generator or RandomState gives
        one draw of an integer in 1 .. 2**32 - 1 (``integers`` or ``randint``),
        which becomes the seed; None takes a fresh seed from the system. The
        result carries the seed used.
    np : int, optional
        Population size, at least 3; None (or 0): 10 per variable, or the
        adaptive method's own, cut for a small ``maxfev`` (docs/methods.md).
    mutation : float
        The differential weight F > 0; one number (SciPy's dithering pair is
        not offered).
    recombination : float
        The crossover rate CR, 0 < CR < 1.
    maxiter : int
        Generation limit, at least 1.
    maxfev : int, optional
        The run, polish included, evaluates at most this many points
        (``nfev``); polish_maxfev of them (at most half) are kept for the
        polish, the evolution ending once it has made the rest (status
        EVOLUTION_BUDGET). With a batch, the points evaluated ahead that the run
        does not reach (``unused_nfev``) come on top: maxcalls bounds those too.
    maxcalls : int, optional
        The most calls of func: ``nfev + unused_nfev``, every point func is
        called on, wherever (jac's calls are ``njev``). No point is asked
        beyond it. A run it ends has status CALL_LIMIT, and is the run
        without it cut after its first ``nfev`` evaluations; with a batch,
        the calls spent ahead leave fewer for the run. A run it does not end
        is workers=1's, bit for bit. None: no limit.
    target : float, optional
        The evolution stops once the best value is at or below it.
    spread : float
        The evolution has converged once the population's values span less:
        max - min < spread, an absolute figure.
    polish : str or bool
        The polish: "lbfgsb" (L-BFGS-B, tens of gradients where steepest
        descent takes thousands of moves; the default), steepest descent with
        an "armijo" (the method as it is defined), "golden" or "fibonacci"
        line search, or "none" for no polish; True is "armijo", False "none".
    polish_tol : float
        The polish stops at this root-mean-square gradient.
    polish_tol_relative : float
        And once the gradient is below polish_tol + polish_tol_relative *
        |f| at the current value f ("lbfgsb": its largest projected entry
        below lbfgsb_pgtol + polish_tol_relative * |f|): with spread_relative,
        the same run in any units of func.
    polish_moves : int
        The polish stops after this many moves, at least 1 (deopt.run and the
        program take the same rule).
    callback : callable, optional
        Called after every generation, in one of SciPy's two forms, told
        apart as SciPy does: ``callback(intermediate_result)`` (the one
        parameter so named) gets an OptimizeResult of ``x`` and ``fun`` (the
        best so far), ``nit``, ``nfev``, ``convergence``, ``population_best``,
        ``population_worst`` and ``polish_moves`` (0 during the evolution,
        the polish's moves so far during it); any other gets ``callback(xk,
        convergence)``, ``convergence`` being spread / (population_worst -
        population_best), above 1 once the evolution has converged. Returning
        True, or raising StopIteration, ends the evolution after that
        generation (CALLBACK_STOP); the polish still runs, and calls it after
        each L-BFGS-B iteration (every 100 moves of a steepest descent),
        where True ends the polish (polish_end OBSERVER_STOP).
    workers : int or map-like callable
        Where func is evaluated. 1: here, one point at a time; an int > 1: a
        multiprocessing pool of that many processes (-1: one per core), made
        and ended by this call, which func and args reach by pickle; or a
        callable ``workers(func, points)`` that returns the values of the
        points in their order, as ``Pool.map``, a concurrent.futures
        executor's ``map`` or ``MPIPoolExecutor().map`` do. With Immediate
        updating the result is the same as workers=1's, field for field.
    vectorized : bool
        True: func takes a whole batch at once, ``func(x, *args)`` with x an
        array of shape (N, S) (N variables, S points, as SciPy's), and returns
        S values. Needs workers=1.
    updating : str
        "immediate" (the method: an improved trial replaces its parent at
        once) or "deferred" (at the generation's end, so that a generation's
        trials can be evaluated together; another run, as SciPy's).
    batch : int, optional
        The most points evaluated at once. None: as many as the workers (the
        processes; for a callable, the size of its pool where it is the
        ``map`` of a concurrent.futures executor or a multiprocessing pool,
        and one per core otherwise: give batch for a Dask or MPI map), or a
        whole generation (the population) with Deferred updating or a
        vectorized func.
    method : str
        The method of evolution: "tournament" (tournament-chosen donors, the
        default), or "lshade", "jso" or "lsrtde" (success-history adaptive
        DEs that shrink their population over maxfev, which they need; see
        docs/methods.md).
    spread_relative : float
        Converged also once the values span less than spread +
        spread_relative * |best value|: the same test in any units of func.
    history_size, p_best, archive_rate : int, float, float
        The adaptive methods' memory slots, pbest share and archive size per
        member; 0: the method's own.
    polish_maxfev : int, optional
        The evaluations each polish may make, its differences included
        (polish_status then says the polish spent its budget), 1000 unless
        given, kept from the evolution when maxfev is given (at most half of
        it); None: no budget of its own.
    lbfgsb_memory, lbfgsb_factr, lbfgsb_pgtol : int, float, float
        The "lbfgsb" polish's settings, with SciPy's meanings of m, factr and
        pgtol; factr is 10 unless given (SciPy's is 1e7): the polish goes on
        to machine precision, within its budget.
    restarts : int
        Independent restarts after the first run, each from a new population
        of a seed of its own, while the target is not reached and maxfev
        lasts; -1: until then, which needs target or maxfev.
    ipop : bool
        Each restart doubles the first population, as in IPOP.
    x0 : sequence of n numbers, optional
        A point to start from, as SciPy's: it takes the place of the first
        member of the first population after the population is drawn, so the
        other members are those of the run without it; its value counts in
        ``nfev``. Finite, within the box; restarts draw their populations whole.

    Returns
    -------
    OptimizeResult
        ``x``, ``fun``: the lowest value evaluated inside the box, and where;
        ``nfev`` (every call of func a run of one point at a time makes),
        ``unused_nfev`` (points evaluated ahead in a batch that the run did
        not reach; func was called ``nfev + unused_nfev`` times in all),
        ``njev`` (calls of jac), ``nit`` (generations), ``polish_moves``
        (the polish's moves), ``polish_end`` (a PolishEnd: how the polish
        ended) and ``polish_status`` (the same in words), ``status`` (a Status:
        why the evolution ended), ``message``, ``seed``, and ``success``, as
        SciPy's: the evolution converged (CONVERGED) or reached ``target``
        (TARGET_REACHED); false when it ran into maxiter or maxfev, the
        callback stopped it, or it failed. When no point had a value below
        1e100, ``x`` and ``fun`` are NaN.

    An exception raised by func, jac or callback ends the run and is raised
    here unchanged (from a pool's process, a copy of the same type and
    arguments); Ctrl-C ends it with KeyboardInterrupt, and the pool once its
    processes have evaluated the points handed out (a second Ctrl-C ends it
    at once).
    """
    _refuse_unoffered(unoffered)
    func = _callable("func", func, optional=False)
    jac = _callable("jac", jac)
    callback = _callable("callback", callback)
    lower, upper = _box(bounds)
    seed = _seed(seed)
    args = args if isinstance(args, tuple) else (args,)
    with _evaluation(func, args, workers, vectorized, batch) as (evaluate, evaluator, points_per_round):
        # Every keyword of the option table is a parameter here (tests/test_signatures.py).
        settings = _settings(locals(), points_per_round, bool(vectorized))
        fields = _deopt.minimize(func, jac, args, lower, upper, settings,
                                 None if callback is None else _observer(callback, settings["spread"]),
                                 evaluate, evaluator)
    return _result(fields, seed)


class Optimizer:
    """The run of minimize turned inside out: you evaluate the points it asks
    for, wherever you like, and tell it their values::

        optimizer = deopt.Optimizer(bounds, seed=1, batch=8)
        while not optimizer.done:
            points = optimizer.ask()                 # an array (S, N)
            optimizer.tell([func(x) for x in points])
        result = optimizer.result()

    The keywords are minimize's but func, args, jac, workers, vectorized and
    callback, with the same meanings; batch None asks one point at a time
    with Immediate updating and a whole generation with Deferred. With
    Immediate updating the run is minimize's, bit for bit, for any batch:
    ``result()`` equals minimize's result for the same keywords. Values told
    ahead that the run does not reach are counted in ``unused_nfev``.

    An Optimizer pickles between a tell and the next ask (the library's
    checkpoint: the settings, the box and every value told), and the
    unpickled one ends exactly as the uninterrupted run would have.

    For a long run, ``save(path)`` writes that checkpoint to a file once and
    ``append()`` adds to it only what was told since, so that saving every
    few tells costs time in proportion to the run rather than to its square;
    ``Optimizer.load(path)`` goes on from the file::

        optimizer.save("run.ckpt")
        while not optimizer.done:
            ...
            optimizer.append()                       # every so many tells
        optimizer = deopt.Optimizer.load("run.ckpt")  # after a crash
    """

    def __init__(self, bounds, *, seed=None, np=None, mutation=_DEFAULT["mutation"],
                 recombination=_DEFAULT["recombination"], maxiter=_DEFAULT["maxiter"], maxfev=None, maxcalls=None,
                 target=None, spread=_DEFAULT["spread"], polish=_DEFAULT["polish"], polish_tol=_DEFAULT["polish_tol"],
                 polish_moves=_DEFAULT["polish_moves"], updating=_DEFAULT["updating"], batch=None,
                 method=_DEFAULT["method"], restarts=_DEFAULT["restarts"], ipop=_DEFAULT["ipop"],
                 spread_relative=_DEFAULT["spread_relative"], history_size=_DEFAULT["history_size"],
                 p_best=_DEFAULT["p_best"], archive_rate=_DEFAULT["archive_rate"],
                 polish_maxfev=_DEFAULT["polish_maxfev"],
                 lbfgsb_memory=_DEFAULT["lbfgsb_memory"], lbfgsb_factr=_DEFAULT["lbfgsb_factr"],
                 lbfgsb_pgtol=_DEFAULT["lbfgsb_pgtol"], x0=None,
                 polish_tol_relative=_DEFAULT["polish_tol_relative"]):
        lower, upper = _box(bounds)
        seed = self._seed = _seed(seed)
        self._n = len(lower)
        self._checkpoint = None  # (path, where its document ends) of the last save or load
        # Every keyword of the option table is a parameter here (tests/test_signatures.py).
        self._solver = _deopt.Solver(lower, upper, _settings(locals()))

    def ask(self):
        """The points whose values the run needs next, a new float64 array
        (S, N); the same points again until they are told."""
        return self._solver.ask()

    def tell(self, values):
        """The values of the points of the last ask, in their order: S numbers."""
        self._solver.tell(values)

    @property
    def done(self):
        """Whether the run has ended."""
        return self._solver.done

    def result(self):
        """The OptimizeResult minimize returns for the same run; the run so far before done."""
        return _result(self._solver.result(), self._seed)

    def save(self, path):
        """Writes the run's checkpoint, between a tell and the next ask, to
        the file at path, in place of what it held: through a file beside it,
        ``path + ".part"``, renamed once whole, so that a crash leaves the
        old file or the new one. append() adds to this file from now on."""
        document, end = self._solver.checkpoint()
        path = _os.fspath(path)
        part = path + ".part"
        with open(part, "w", encoding="ascii", newline="\n") as file:
            file.write(document)
        _os.replace(part, path)
        self._checkpoint = (path, end)

    def append(self):
        """Appends to the file of the last save (or load) what was told since
        the last save or append, between a tell and the next ask: the values
        the run took since, the values told ahead that wait, and a checksum
        that names what the block follows. Its cost is that of the values
        told since; a whole save costs that of the whole run.

        A crash while a block is written leaves it torn: load then goes on
        from the block before it. RuntimeError when there is no file to
        append to: none was saved, or the file loaded ended in a torn block
        (save to a new file then)."""
        if self._checkpoint is None:
            raise RuntimeError("append: there is no checkpoint file to append to: save(path) first (also after "
                               "loading a file whose last block was torn)")
        path, end = self._checkpoint
        block, after = self._solver.append(end)
        # A block written in part would tear the file for every block after
        # it: none follows until a whole save.
        self._checkpoint = None
        with open(path, "a", encoding="ascii", newline="\n") as file:
            file.write(block)
        self._checkpoint = (path, after)

    @classmethod
    def load(cls, path):
        """The Optimizer of the checkpoint file at path, which save wrote and
        append added to: it ends exactly as the run saved would have. A last
        block that a crash tore is left out, the run going on from the block
        before, and append() is refused until a save to a new file. ValueError
        naming the line for a file that is otherwise cut, changed or corrupted,
        or a block that follows another run's document."""
        with open(_os.fspath(path), encoding="ascii", newline="\n") as file:
            document = file.read()
        solver, end = _deopt.Solver.open(document)
        optimizer = cls.__new__(cls)
        optimizer._solver, optimizer._n, optimizer._seed = solver, solver.variables, solver.seed
        optimizer._checkpoint = None if end is None else (_os.fspath(path), end)
        return optimizer

    def __reduce__(self):
        return _restored_optimizer, (self._solver.save(), self._n, self._seed)


def _restored_optimizer(checkpoint, n, seed):
    optimizer = Optimizer.__new__(Optimizer)
    optimizer._solver, optimizer._n, optimizer._seed = _deopt.Solver.load(checkpoint, n), n, seed
    optimizer._checkpoint = None
    return optimizer


def _setting_text(keyword, value):
    """A keyword argument of run as the program reads its setting: "12", "0.5", "none"."""
    if keyword in ("problem", "updating", "method"):
        return _text(keyword, value)
    if keyword == "polish":
        return _polish_name(value)
    if keyword == "ipop":
        if not isinstance(value, bool):
            raise TypeError(f"ipop: expected a bool, got {type(value).__name__}")
        return "true" if value else "false"
    if keyword in _RUN_REALS:
        return repr(_real(keyword, value))
    if keyword == "x0":
        return ",".join(repr(coordinate) for coordinate in _point(keyword, value))
    return str(_integer(keyword, value, -_LARGEST_LONG - 1, _LARGEST_LONG))


_RUN_REALS = {"mutation", "recombination", "target_gap", "tolerance", "spread", "polish_tol", "spread_relative",
              "p_best", "archive_rate", "lbfgsb_factr", "lbfgsb_pgtol", "polish_tol_relative"}


def run(problem, dim=None, *, runs=None, seed=None, jobs=None, np=None, mutation=None, recombination=None,
        maxiter=None, maxfev=None, maxcalls=None, target_gap=None, polish=None, polish_moves=None, tolerance=None,
        spread=None, polish_tol=None, restarts=None, ipop=None, updating=None, method=None, spread_relative=None,
        history_size=None, p_best=None, archive_rate=None, polish_maxfev=None, lbfgsb_memory=None,
        lbfgsb_factr=None, lbfgsb_pgtol=None, x0=None, polish_tol_relative=None, reference=False):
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
        The first seed; every seed of the runs within 0 .. 2**32 - 1 [{seed}].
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
        Evaluations each whole run may make, polish included, polish_maxfev
        of them (at most half) kept for the polish; 0 for no budget [{maxfev}]
        (``--max-evaluations``).
    maxcalls : int
        Calls of the objective each run may make; the runs evaluate one
        point at a time, so these are its evaluations, but the run is cut
        there as it stands (status CALL_LIMIT) rather than spending a budget
        (which the adaptive methods plan over); 0 for no limit [{maxcalls}]
        (``--max-calls``).
    target_gap : float, optional
        The evolution stops once its best value is within target_gap >= 0 of
        the known minimum; the polish still runs [{target_gap}]
        (``--target-gap``).
    polish : str or bool
        The polish: "lbfgsb", or steepest descent with an "armijo", "golden"
        or "fibonacci" line search, or "none"; True is "armijo", False
        "none" [{polish}].
    polish_moves : int
        The polish stops after this many moves, at least 1 [{polish_moves}].
    tolerance : float
        A run reaches the known minimum f* when its best value f has
        ``|f - f*| <= tolerance (1 + |f*|)`` [{tolerance}].
    spread, polish_tol : float
        The evolution has converged once its population's values span less
        than spread [{spread}]; the polish stops below an RMS gradient of
        polish_tol [{polish_tol}] (``--spread``, ``--polish-tolerance``).
    polish_tol_relative : float
        And below polish_tol + polish_tol_relative * |f| (``--polish-tolerance-relative``).
    restarts : int
        Independent restarts after the first run, while the target is not
        reached and the budget lasts; -1 until then, which needs maxfev or
        target_gap [{restarts}] (``--restarts``).
    ipop : bool
        Each restart doubles the population [{ipop}] (``--ipop``).
    updating : str
        "immediate", the method: an improved trial replaces its member at
        once; or "deferred": at the generation's end [{updating}]
        (``--updating``).
    method : str
        The method of evolution [{method}] (``--method``).
    spread_relative, history_size, p_best, archive_rate : float, int, float, float
        The relative spread and the adaptive methods' settings (``--spread-relative``,
        ``--history-size``, ``--p-best``, ``--archive-rate``).
    polish_maxfev, lbfgsb_memory, lbfgsb_factr, lbfgsb_pgtol : int, int, float, float
        The polish's own budget and the "lbfgsb" polish's settings
        (``--polish-max-evaluations``, ``--lbfgsb-memory``, ...).
    x0 : sequence of dim numbers, optional
        Every run's first member, as minimize's x0, within the problem's box
        (``--x0``).
    reference : bool
        The method as it is defined for every keyword left at None: the
        reference experiment's Armijo polish, without a budget of its own,
        where the defaults shown are minimize's L-BFGS-B (``--reference``).

    Returns
    -------
    list of OptimizeResult
        One per run in seed order: ``seed``, ``x``, ``fun``, ``nfev``,
        ``njev``, ``nit``, ``polish_moves`` (the polish's moves),
        ``polish_end`` and ``polish_status`` (as for minimize), ``status``,
        ``message``, ``success`` (as for minimize: the evolution converged or
        reached its target) and ``reached_minimum`` (the program's
        ``success`` column: ``fun`` reached the known minimum).

    Ctrl-C abandons the runs and raises KeyboardInterrupt.
    """
    given = {"problem": problem, "dim": dim, "runs": runs, "seed": seed, "np": np, "mutation": mutation,
             "recombination": recombination, "maxiter": maxiter, "maxfev": maxfev, "maxcalls": maxcalls,
             "target_gap": target_gap,
             "polish": polish, "polish_moves": polish_moves, "tolerance": tolerance, "spread": spread,
             "polish_tol": polish_tol, "restarts": restarts, "ipop": ipop, "updating": updating, "method": method,
             "spread_relative": spread_relative, "history_size": history_size, "p_best": p_best,
             "archive_rate": archive_rate, "polish_maxfev": polish_maxfev, "lbfgsb_memory": lbfgsb_memory,
             "lbfgsb_factr": lbfgsb_factr, "lbfgsb_pgtol": lbfgsb_pgtol, "x0": x0,
             "polish_tol_relative": polish_tol_relative}
    settings = {keyword: _setting_text(keyword, value) for keyword, value in given.items() if value is not None}
    results = _deopt.run(settings, None if jobs is None else _integer("jobs", jobs), _bool("reference", reference))
    return [_result(fields, fields["seed"]) for fields in results]


run.__doc__ = run.__doc__.format(**_deopt.RUN_DEFAULTS)


def problems():
    """The problems of the suite, in listing order, each a dict: ``name``,
    ``title``, ``dimension`` (the sizes accepted: "2", "any n >= 1"),
    ``default_dimension``, and at that dimension ``lower``, ``upper``,
    ``minimum`` and ``minimiser``."""
    return _deopt.problems()
