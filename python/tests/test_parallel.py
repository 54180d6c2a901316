"""minimize's engines (a pool of processes, a thread pool's map, Dask, a
vectorized func) and the ask-tell Optimizer: each run is workers=1's, field
for field."""

import concurrent.futures
import contextlib
import multiprocessing.pool
import os
import pickle
import random
import signal
import subprocess
import sys
import time

import numpy
import pytest

import deopt
from conftest import styblinski_tang

# The reference problem with its default options (10 members per variable, F 0.8, CR 0.9).
BOUNDS = [(-5.0, 5.0)] * 7
SEEDS = [1, 2]
FIELDS = ("fun", "nfev", "nit", "status", "polish_moves", "polish_end", "polish_status")
# One run of each updating: Deferred evaluates whole generations.
RUNS = [{"seed": seed} for seed in SEEDS] + [{"seed": 3, "updating": "deferred"}]
# A Dask map costs tens of milliseconds a round trip on a small machine: its
# runs are cut short, the immediate one's batches larger (the result is the same for any batch).
DASK_RUNS = [{"seed": 1, "maxiter": 20, "batch": 35}, {"seed": 3, "maxiter": 30, "updating": "deferred"}]


def fields(result):
    return {"x": result.x.tolist(), **{name: result[name] for name in FIELDS}}


def serial(**settings):
    return fields(deopt.minimize(styblinski_tang, BOUNDS, **settings))


@pytest.fixture(scope="module")
def thread_map():
    with concurrent.futures.ThreadPoolExecutor(2) as executor:
        yield executor.map


def dask_map(client):
    def evaluate(func, points):
        return client.gather(client.map(func, points, pure=False))
    return evaluate


@pytest.fixture(scope="module")
def local_cluster_map():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) \
            as cluster, distributed.Client(cluster) as client:
        yield dask_map(client)


@pytest.fixture(scope="module")
def scheduler_map():
    """A scheduler and its workers started apart, as on a cluster: CI starts
    them and names the scheduler in DEOPT_DASK_SCHEDULER."""
    address = os.environ.get("DEOPT_DASK_SCHEDULER")
    if not address:
        pytest.skip("DEOPT_DASK_SCHEDULER names no Dask scheduler")
    distributed = pytest.importorskip("distributed")
    with distributed.Client(address) as client:
        yield dask_map(client)


def run_id(run):
    return "-".join(f"{key}{value}" for key, value in run.items())


@pytest.mark.parametrize("run", RUNS, ids=run_id)
@pytest.mark.parametrize("engine", ["processes", "thread_map"])
def test_every_engine_gives_the_serial_run(engine, run, request):
    # Processes take batches of 8: a round trip to the pool costs more than an evaluation.
    workers, batch = (2, 8) if engine == "processes" else (request.getfixturevalue(engine), None)
    result = deopt.minimize(styblinski_tang, BOUNDS, workers=workers, batch=batch, **run)
    assert fields(result) == serial(**run)
    assert result.unused_nfev >= 0 and result.success


@pytest.mark.parametrize("run", DASK_RUNS, ids=run_id)
@pytest.mark.parametrize("engine", ["local_cluster_map", "scheduler_map"])
def test_dask_gives_the_serial_run(engine, run, request):
    result = deopt.minimize(styblinski_tang, BOUNDS, workers=request.getfixturevalue(engine), **run)
    assert fields(result) == serial(**run)


class RecordingExecutor(concurrent.futures.ThreadPoolExecutor):
    def __init__(self, size, batches):
        super().__init__(size)
        self.batches = batches

    def map(self, func, *iterables, **keywords):
        self.batches.append(len(iterables[0]))
        return super().map(func, *iterables, **keywords)


class RecordingThreadPool(multiprocessing.pool.ThreadPool):
    def __init__(self, size, batches):
        super().__init__(size)
        self.batches = batches

    def map(self, func, iterable, chunksize=None):
        self.batches.append(len(iterable))
        return super().map(func, iterable, chunksize)


@pytest.mark.parametrize("pool_class", [RecordingExecutor, RecordingThreadPool])
def test_a_pools_map_gets_batches_of_the_pools_size(pool_class):
    size = (os.cpu_count() or 1) + 2
    batches = []
    with pool_class(size, batches) as pool:
        result = deopt.minimize(styblinski_tang, BOUNDS, seed=1, maxiter=5, workers=pool.map)
    assert max(batches) == size and fields(result) == serial(seed=1, maxiter=5)


def styblinski_tang_sums(x):
    """Styblinski-Tang of one point by + and * alone, which numpy gives bit
    for bit in any layout; vectorized below."""
    total = 0.0
    for xi in x.tolist():
        total += 0.5 * (((xi * xi) * (xi * xi) - (xi * xi) * 16) + xi * 5)
    return total


def styblinski_tang_columns(x):
    terms = 0.5 * (((x * x) * (x * x) - (x * x) * 16) + x * 5)
    total = numpy.zeros(x.shape[1])
    for row in terms:  # in the scalar order
        total = total + row
    return total


# The most points a vectorized call takes: a whole first population (the
# method's own; L-SHADE's 18 n = 126 cut to 3000 / 50 for its small budget),
# or the batch asked for.
@pytest.mark.parametrize("settings, most", [({}, 70), ({"updating": "deferred"}, 70), ({"batch": 5}, 5),
                                            ({"method": "lshade", "maxfev": 3000}, 60)])
def test_vectorized_equals_scalar(settings, most):
    shapes = []

    def vectorized(x):
        shapes.append(x.shape)
        return styblinski_tang_columns(x)

    result = deopt.minimize(vectorized, BOUNDS, seed=4, vectorized=True, **settings)
    scalar = deopt.minimize(styblinski_tang_sums, BOUNDS, seed=4, **settings)
    assert fields(result) == fields(scalar)
    assert {rows for rows, _ in shapes} == {7} and max(points for _, points in shapes) == most


def ask_tell(optimizer, func, pickle_at=()):
    """The loop of an Optimizer, pickled and unpickled after the tells numbered in pickle_at."""
    tells = 0
    while not optimizer.done:
        optimizer.tell([func(x) for x in optimizer.ask()])
        tells += 1
        if tells in pickle_at:
            optimizer = pickle.loads(pickle.dumps(optimizer))
    return optimizer.result()


@pytest.mark.parametrize("settings", [{"seed": 1}, {"seed": 2, "batch": 8}, {"seed": 3, "updating": "deferred"}])
def test_an_ask_tell_loop_equals_minimize(settings):
    result = ask_tell(deopt.Optimizer(BOUNDS, **settings), styblinski_tang)
    expected = deopt.minimize(styblinski_tang, BOUNDS, **settings)
    assert fields(result) == fields(expected) and result.seed == expected.seed
    assert sorted(result) == sorted(expected)


@pytest.mark.parametrize("settings", [{"seed": 5, "batch": 6}, {"seed": 6, "updating": "deferred"}])
def test_pickled_at_random_tells_it_ends_as_the_uninterrupted_run(settings):
    uninterrupted = ask_tell(deopt.Optimizer(BOUNDS, **settings), styblinski_tang)
    draws = random.Random(settings["seed"])
    resumed = ask_tell(deopt.Optimizer(BOUNDS, **settings), styblinski_tang,
                       pickle_at={draws.randrange(1, 300) for _ in range(5)})
    assert fields(resumed) == fields(uninterrupted) and resumed.unused_nfev == uninterrupted.unused_nfev


@pytest.mark.parametrize("limit", [2000, 7400])
@pytest.mark.parametrize("batch", [1, 2, 8, 70])
def test_maxcalls_bounds_every_call_of_func(batch, limit, thread_map):
    # Seed 1's serial run evaluates 7297 points: 2000 calls end every run,
    # 7400 only those whose batches spend enough calls ahead.
    calls = []

    def counted(x):
        calls.append(x)
        return styblinski_tang(x)

    result = deopt.minimize(counted, BOUNDS, seed=1, maxcalls=limit, batch=batch, workers=thread_map)
    assert len(calls) <= limit and len(calls) == result.nfev + result.unused_nfev
    if result.status != deopt.Status.CALL_LIMIT:
        assert fields(result) == serial(seed=1)
        return
    # The serial run, cut after as many evaluations.
    assert len(calls) == limit and not result.success
    cut = deopt.Optimizer(BOUNDS, seed=1)
    for _ in range(result.nfev):
        cut.tell([styblinski_tang(x) for x in cut.ask()])
    assert {**fields(result), "status": None} == {**fields(cut.result()), "status": None}


def checkpointed(optimizer, func, path, every, load_at=()):
    """The loop of an Optimizer saved to path after its first tell, appended
    to every `every` tells, and loaded from path after the tells numbered in load_at."""
    tells = 0
    while not optimizer.done:
        optimizer.tell([func(x) for x in optimizer.ask()])
        tells += 1
        if tells == 1:
            optimizer.save(path)
        elif tells % every == 0:
            optimizer.append()
            if tells in load_at:
                optimizer = deopt.Optimizer.load(path)
    return optimizer.result()


@pytest.mark.parametrize("settings", [{"seed": 5, "batch": 6}, {"seed": 6, "updating": "deferred"}])
def test_a_checkpoint_file_appended_to_ends_as_the_uninterrupted_run(settings, tmp_path):
    uninterrupted = ask_tell(deopt.Optimizer(BOUNDS, **settings), styblinski_tang)
    path = tmp_path / "run.ckpt"
    resumed = checkpointed(deopt.Optimizer(BOUNDS, **settings), styblinski_tang, path, 3, load_at={30, 33, 300})
    assert fields(resumed) == fields(uninterrupted) and resumed.unused_nfev == uninterrupted.unused_nfev
    assert resumed.seed == uninterrupted.seed
    assert path.read_text().count("\nappend ") > 20  # blocks, not whole saves


def test_a_torn_last_block_is_left_out_and_a_changed_one_refused(tmp_path):
    path = tmp_path / "run.ckpt"
    optimizer = deopt.Optimizer(BOUNDS, seed=7, batch=4)
    for tells in range(1, 31):
        optimizer.tell([styblinski_tang(x) for x in optimizer.ask()])
        if tells == 1:
            optimizer.save(path)
        elif tells % 10 == 0:
            optimizer.append()
            if tells == 20:
                at_twenty = pickle.dumps(optimizer)
    document = path.read_text()
    last = document.rindex("append ")
    path.write_text(document[:last + 40])  # a crash while the last block was written
    loaded = deopt.Optimizer.load(path)
    assert pickle.dumps(loaded) == at_twenty
    with pytest.raises(RuntimeError, match="no checkpoint file to append to: save"):
        loaded.append()
    value = document.index("0x", document.index("taken", last))
    changed = document[:value + 2] + ("2" if document[value + 2] == "1" else "1") + document[value + 3:]
    path.write_text(changed)
    with pytest.raises(ValueError, match="line [0-9]+: the checksum does not match"):
        deopt.Optimizer.load(path)


def test_an_optimizer_pickles_only_between_a_tell_and_the_next_ask():
    optimizer = deopt.Optimizer(BOUNDS, seed=1)
    points = optimizer.ask()
    with pytest.raises(RuntimeError, match="between a tell and the next ask; 1 points are asked"):
        pickle.dumps(optimizer)
    assert (optimizer.ask() == points).all()  # asked again: the same points


def test_a_run_ended_asks_no_more():
    optimizer = deopt.Optimizer([(-1, 1)], seed=1, maxiter=2, polish=False)
    result = ask_tell(optimizer, lambda x: float(x @ x))
    assert optimizer.done and result.nit == 2 and result.polish_status == "no polish ran"
    with pytest.raises(RuntimeError, match="ask: the run has ended"):
        optimizer.ask()


def gives(x, value):
    return value


# Every way of evaluating a batch, as minimize's keywords; func is gives(x, value).
ENGINES = {
    "processes": lambda thread_map: {"workers": 2},
    "thread_map": lambda thread_map: {"workers": thread_map},
    "batches_here": lambda thread_map: {"batch": 4},
    "vectorized": lambda thread_map: {"vectorized": True},
}


@pytest.mark.parametrize("value", [None, "0.5", [0.5], 0.5 + 1j], ids=repr)
@pytest.mark.parametrize("engine", ENGINES)
def test_every_engine_refuses_what_is_not_a_number_as_the_serial_run_does(engine, value, thread_map):
    with pytest.raises(TypeError) as serial_error:
        deopt.minimize(gives, BOUNDS, args=(value,), seed=1)
    settings = ENGINES[engine](thread_map)
    # A vectorized func gives a batch's values at once.
    args = ((lambda points: [value] * points.shape[1]),) if settings.get("vectorized") else (gives, value)
    with pytest.raises(TypeError) as error:
        deopt.minimize(args[0], BOUNDS, args=args[1:], seed=1, **settings)
    assert str(error.value) == str(serial_error.value) == f"func returned {type(value).__name__}; expected a number"


# Threads sharing an Optimizer, in a process of its own, which a crash would end.
SHARED_OPTIMIZER = """
import pickle
import threading

import deopt

# Three threads share one Optimizer: each asks, tells and pickles it in turn
# with the others; whatever order they meet in, the interpreter survives and
# every error is one the Optimizer raises for a use out of order.
optimizer = deopt.Optimizer([(-5.0, 5.0)] * 4, seed=1, batch=64, maxiter=200)
expected = ("tell: no points were asked", "ask: the run has ended", "an Optimizer is saved between",
            "tell: values: ")
unexpected = []

def use():
    while not optimizer.done:
        try:
            points = optimizer.ask()
            optimizer.tell([float(x @ x) for x in points])
            pickle.dumps(optimizer)
            optimizer.result()
        except (RuntimeError, ValueError) as error:
            if not str(error).startswith(expected):
                unexpected.append(error)

threads = [threading.Thread(target=use) for _ in range(3)]
for thread in threads:
    thread.start()
for thread in threads:
    thread.join()
print("unexpected errors:", unexpected)
"""


def test_threads_sharing_an_optimizer_take_turns():
    finished = subprocess.run([sys.executable, "-c", SHARED_OPTIMIZER], capture_output=True, text=True, timeout=120)
    assert (finished.returncode, finished.stdout) == (0, "unexpected errors: []\n"), finished.stderr


@pytest.mark.parametrize("variables", [0, 1, 3, 1000])
def test_an_unpickled_optimizer_takes_its_variables_from_its_checkpoint(variables):
    restore, (checkpoint, n, seed) = deopt.Optimizer(BOUNDS[:2], seed=1).__reduce__()
    assert n == 2
    with pytest.raises(ValueError, match=f"Optimizer: its pickle gives {variables} variables, its checkpoint's box 2"):
        restore(checkpoint, variables, seed)
    assert restore(checkpoint, n, seed).ask().shape == (1, 2)


class Raised(Exception):
    pass


def fails_far_out(x):
    if x[0] > 4.5:
        raise Raised("far out", x[0] > 4.5)
    return styblinski_tang(x)


def test_an_exception_on_a_worker_comes_out_as_raised(thread_map):
    with pytest.raises(Raised) as in_a_process:
        deopt.minimize(fails_far_out, BOUNDS, seed=1, workers=2)
    assert in_a_process.value.args == ("far out", True)
    raised = Raised("on a thread")

    def fails(x):
        raise raised

    with pytest.raises(Raised) as on_a_thread:
        deopt.minimize(fails, BOUNDS, seed=1, workers=thread_map)
    assert on_a_thread.value is raised


# Ctrl-C into a run on a pool of processes, in a process of its own: the
# pool's processes are forked from it, and a process that runs the other
# tests holds their threads (Dask's, the executors'), which a fork copies in
# whatever state they are.
INTERRUPTED_RUN = """
import multiprocessing
import os
import signal
import sys

import deopt

def interrupts_once(x, flag):
    # The first of the pool's processes here interrupts the process that made the pool, once.
    try:
        os.close(os.open(flag, os.O_CREAT | os.O_EXCL))
        os.kill(os.getppid(), signal.SIGINT)
    except FileExistsError:
        pass
    return float(x @ x)

try:
    deopt.minimize(interrupts_once, [(-5.0, 5.0)] * 7, args=(sys.argv[1],), seed=1, workers=2)
except KeyboardInterrupt:
    print("interrupted; processes left:", len(multiprocessing.active_children()))
"""


# Ctrl-C while the pool is being made: it is held back until the pool stands,
# and then the pool must still be ended, not left to the interpreter's exit.
INTERRUPTED_WHILE_THE_POOL_IS_MADE = """
import multiprocessing
import os
import signal

import deopt

made = multiprocessing.Pool

def interrupted_as_made(*args, **kwargs):
    pool = made(*args, **kwargs)
    os.kill(os.getpid(), signal.SIGINT)
    return pool

def sphere(x):
    return float(x @ x)

deopt._multiprocessing.Pool = interrupted_as_made
try:
    deopt.minimize(sphere, [(-5.0, 5.0)] * 7, seed=1, workers=2)
except KeyboardInterrupt:
    print("interrupted; processes left:", len(multiprocessing.active_children()))
"""


def test_ctrl_c_while_the_pool_is_made_ends_the_pool():
    finished = subprocess.run([sys.executable, "-c", INTERRUPTED_WHILE_THE_POOL_IS_MADE],
                              capture_output=True, text=True, timeout=120)
    assert (finished.returncode, finished.stdout) == (0, "interrupted; processes left: 0\n"), finished.stderr


@pytest.fixture
def busy_beside():
    """A process that keeps a core busy beside the test: interrupts and pools
    meet a loaded machine, where a process takes longer to start."""
    busy = subprocess.Popen([sys.executable, "-c", "while True: pass"])
    yield
    busy.kill()
    busy.wait()


def test_ctrl_c_ends_the_run_and_the_pool(tmp_path, busy_beside):
    finished = subprocess.run([sys.executable, "-c", INTERRUPTED_RUN, str(tmp_path / "interrupted")],
                              capture_output=True, text=True, timeout=120)
    assert (finished.returncode, finished.stdout) == (0, "interrupted; processes left: 0\n"), finished.stderr


# Ctrl-C at a terminal: SIGINT to the whole process group, the pool's
# processes included, pressed again and again. Only the first raises in the
# run's process, whose report then cannot be cut short.
CTRL_C_RUN = """
import signal
import sys

import deopt

def interrupted(number, frame):
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    raise KeyboardInterrupt

def sphere(x):
    return float(x @ x)

signal.signal(signal.SIGINT, interrupted)
try:
    # Inside the try: a press right after the line is written may be raised
    # as print returns, before minimize starts.
    print("ready", flush=True)
    deopt.minimize(sphere, [(-5.0, 5.0)] * 7, seed=1, workers=int(sys.argv[1]), maxiter=10**6, spread=1e-300,
                   polish=False)
except KeyboardInterrupt:
    print("interrupted", flush=True)
"""
PRESSES = 20
PRESS_INTERVAL = 0.005


# The presses begin at moments around the pool's start, when its processes
# are being made and do not yet ignore Ctrl-C.
@pytest.mark.parametrize("delay", [0.0, 0.01, 0.02, 0.05, 0.1, 0.2])
@pytest.mark.parametrize("workers", [2, 4])
def test_ctrl_c_at_a_terminal_ends_the_run_and_leaves_no_process(workers, delay, busy_beside):
    run = subprocess.Popen([sys.executable, "-c", CTRL_C_RUN, str(workers)], start_new_session=True,
                           stdout=subprocess.PIPE, text=True)
    try:
        assert run.stdout.readline() == "ready\n"
        time.sleep(delay)
        for _ in range(PRESSES):
            os.killpg(run.pid, signal.SIGINT)
            time.sleep(PRESS_INTERVAL)
        assert (run.wait(timeout=60), run.stdout.read()) == (0, "interrupted\n")
        # The pool's processes were ended and waited for before the run's process ended.
        with pytest.raises(ProcessLookupError):
            os.killpg(run.pid, 0)
    finally:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(run.pid, signal.SIGKILL)
        run.wait()
        run.stdout.close()


# A population of a million, whose first batch takes hours to make: each
# sample is compared with those before it.
HUGE_POPULATION_RUN = """
import concurrent.futures
import sys

import deopt

def spheres(x):
    return (x * x).sum(axis=0)

with concurrent.futures.ThreadPoolExecutor(2) as executor:
    engines = {"thread_map": {"workers": executor.map, "updating": "deferred"},
               "thread_map_immediate": {"workers": executor.map, "batch": 10**6},
               "vectorized": {"vectorized": True}}
    print("ready", flush=True)
    try:
        deopt.minimize(spheres, [(-1.0, 1.0)] * 2, seed=1, np=10**6, **engines[sys.argv[1]])
    except KeyboardInterrupt:
        print("interrupted", flush=True)
"""
SECONDS_TO_STOP = 30


@pytest.mark.parametrize("engine", ["thread_map", "thread_map_immediate", "vectorized"])
def test_ctrl_c_stops_a_batch_engine_while_it_makes_a_huge_batch(engine, busy_beside):
    assert interrupted_when_ready(HUGE_POPULATION_RUN, engine) == (0, "interrupted\n")


def interrupted_when_ready(script, *arguments):
    """Runs the script in a process of its own, sends it SIGINT a second after
    it prints "ready", and gives its exit status and the rest of its output."""
    process = subprocess.Popen([sys.executable, "-c", script, *arguments], stdout=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "ready\n"
        time.sleep(1)
        process.send_signal(signal.SIGINT)
        return process.wait(timeout=SECONDS_TO_STOP), process.stdout.read()
    finally:
        process.kill()
        process.wait()
        process.stdout.close()


# The Optimizer's first ask of a million members makes the same huge batch,
# in the caller's own thread. Interrupted, the Optimizer is as it was: it
# pickles (which it refuses between an ask and its tell) and has made no
# evaluation.
HUGE_OPTIMIZER_ASK = """
import pickle

import deopt

optimizer = deopt.Optimizer([(-1.0, 1.0)] * 2, seed=1, np=10**6, batch=10**6)
print("ready", flush=True)
try:
    optimizer.ask()
except KeyboardInterrupt:
    restored = pickle.loads(pickle.dumps(optimizer))
    print("interrupted", optimizer.done, restored.result().nfev, flush=True)
"""


def test_ctrl_c_stops_an_optimizer_while_it_asks_for_a_huge_batch(busy_beside):
    assert interrupted_when_ready(HUGE_OPTIMIZER_ASK) == (0, "interrupted False 0\n")


def test_the_callback_sees_every_generation(thread_map):
    seen = []
    result = deopt.minimize(styblinski_tang, BOUNDS, seed=1, workers=thread_map, batch=8,
                            callback=lambda intermediate_result: seen.append(intermediate_result.nit))
    assert seen == list(range(1, result.nit + 1))


def never_called(x):
    raise AssertionError("func was called")


@pytest.mark.parametrize("arguments, error, words", [
    ({"func": lambda x: 0.0, "workers": 2}, TypeError, "func: workers=2 evaluates it in other processes, .*"
                                                       "do not pickle"),
    ({"workers": 0}, ValueError, r"workers = 0: accepted: an int >= 1, -1 \(every core\), or a map-like"),
    ({"workers": 2.0}, TypeError, "workers: expected an integer"),
    ({"func": lambda x: x[0, :3], "vectorized": True}, ValueError, "vectorized func: 3 values for 20 points"),
    ({"vectorized": True, "workers": 2}, ValueError, "vectorized: .* accepted with vectorized=True: workers=1"),
    ({"workers": lambda func, points: [0.0]}, ValueError, "workers: 1 values for 2 points"),
    ({"updating": "later"}, ValueError, "updating = 'later': accepted: 'immediate' or 'deferred'"),
    ({"batch": 0}, ValueError, r"batch = 0: accepted: 1 \.\. "),
])
def test_bad_arguments_name_themselves(arguments, error, words):
    call = {"func": never_called, "bounds": [(-1.0, 1.0)] * 2, "seed": 1, **arguments}
    with pytest.raises(error, match=words):
        deopt.minimize(call.pop("func"), call.pop("bounds"), **call)


@pytest.mark.parametrize("values, error, words", [
    ([1.0, 2.0], ValueError, "tell: values: 2 values for 1 points"),
    ("low", TypeError, "tell: values: expected a one-dimensional sequence of numbers, got str"),
    (["low"], TypeError, "tell: values: got str; expected a number"),
    ([None], TypeError, "tell: values: got NoneType; expected a number"),
    (numpy.array([None]), TypeError, "tell: values: got NoneType; expected a number"),
    (numpy.array(["0.5"]), TypeError, "tell: values: got str; expected a number"),
    ([0.5 + 1j], TypeError, "tell: values: got complex; expected a number"),
])
def test_tell_refuses_the_wrong_values(values, error, words):
    optimizer = deopt.Optimizer([(-1.0, 1.0)] * 2, seed=1)
    optimizer.ask()
    with pytest.raises(error, match=words):
        optimizer.tell(values)
    with pytest.raises(RuntimeError, match="tell: no points were asked"):
        deopt.Optimizer([(-1.0, 1.0)] * 2, seed=1).tell([1.0])
