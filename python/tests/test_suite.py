"""deopt.run and deopt.problems: the program's runs, on threads that leave
the interpreter free, and cancelled by Ctrl-C."""

import _thread
import subprocess
import sys
import threading
import time

import pytest

import deopt
from conftest import assert_same_run, pinned_records

REFERENCE = pinned_records("reference.csv")

# An experiment that outlasts a signal sent after SIGNAL_DELAY seconds many
# times over: each of its runs takes about 7 s (16,000 generations of 400
# members), and there are 10,000. Ending within PROMPT of the signal is ending
# within a few generations, not at the end of a run.
ENDLESS = {"problem": "rastrigin", "dim": 40, "runs": 10000, "maxiter": 100000}
SIGNAL_DELAY = 0.2
PROMPT = 2.0


@pytest.mark.parametrize("jobs", [1, 2, 3])
def test_reference_experiment_equals_the_program(jobs):
    results = deopt.run("styblinski-tang", jobs=jobs, reference=True)
    assert [result.seed for result in results] == list(range(1, 31))
    for result, record in zip(results, REFERENCE):
        assert_same_run(result, record, fields=("seed", "fun", "nfev", "nit", "reached_minimum"))


# Every figure of a record that deopt.run gives back.
ALL_FIELDS = ("seed", "fun", "nfev", "nit", "polish_moves", "stop", "reached_minimum")


@pytest.mark.parametrize("arguments, keywords", [
    ([], {"problem": "styblinski-tang", "reference": True}),
    (["--problem", "hartman6", "--runs", "6", "--max-evaluations", "2000"],
     {"problem": "hartman6", "runs": 6, "maxfev": 2000}),
    (["--problem", "hartman6", "--runs", "6", "--target-gap", "0.01"],
     {"problem": "hartman6", "runs": 6, "target_gap": 0.01}),
    (["--problem", "rastrigin", "--dim", "4", "--runs", "5", "--target-gap", "0", "--max-evaluations", "3000"],
     {"problem": "rastrigin", "dim": 4, "runs": 5, "target_gap": 0, "maxfev": 3000}),
    (["--problem", "rastrigin", "--dim", "3", "--runs", "5", "--seed", "7", "--np", "20", "--polish", "golden"],
     {"problem": "rastrigin", "dim": 3, "runs": 5, "seed": 7, "np": 20, "polish": "golden"}),
    (["--problem", "branin", "--runs", "3", "--x0", "1,2.5"], {"problem": "branin", "runs": 3, "x0": [1, 2.5]}),
    (["--problem", "rastrigin", "--dim", "3", "--runs", "2", "--x0", "0.5,-1,0", "--restarts", "1",
      "--max-evaluations", "3000"],
     {"problem": "rastrigin", "dim": 3, "runs": 2, "x0": (0.5, -1, 0), "restarts": 1, "maxfev": 3000}),
    # Seed 0, SciPy's too, is a seed of its own in both.
    (["--problem", "branin", "--runs", "3", "--seed", "0"], {"problem": "branin", "runs": 3, "seed": 0}),
    (["--problem", "branin", "--runs", "4", "--seed", "4294967292", "--f", "0.5", "--cr", "0.3"],
     {"problem": "branin", "runs": 4, "seed": 4294967292, "mutation": 0.5, "recombination": 0.3}),
    (["--problem", "ackley", "--dim", "2", "--runs", "3", "--max-generations", "20", "--polish", "none"],
     {"problem": "ackley", "dim": 2, "runs": 3, "maxiter": 20, "polish": "none"}),
    (["--problem", "shekel5", "--runs", "6", "--polish-moves", "3", "--tolerance", "1e-3"],
     {"problem": "shekel5", "runs": 6, "polish_moves": 3, "tolerance": 1e-3}),
    (["--problem", "branin", "--runs", "3", "--polish", "none"], {"problem": "branin", "runs": 3, "polish": False}),
    (["--problem", "rastrigin", "--dim", "3", "--runs", "3", "--updating", "deferred", "--spread", "1e-3",
      "--polish-tolerance", "1e-4"],
     {"problem": "rastrigin", "dim": 3, "runs": 3, "updating": "deferred", "spread": 1e-3, "polish_tol": 1e-4}),
    (["--problem", "ackley", "--dim", "2", "--runs", "3", "--restarts", "2", "--ipop", "--max-evaluations", "6000"],
     {"problem": "ackley", "dim": 2, "runs": 3, "restarts": 2, "ipop": True, "maxfev": 6000}),
    (["--problem", "hartman6", "--runs", "4", "--max-calls", "1500"],
     {"problem": "hartman6", "runs": 4, "maxcalls": 1500}),
])
def test_run_equals_the_program(program_records, arguments, keywords):
    records = program_records(*arguments)
    results = deopt.run(keywords.pop("problem"), jobs=2, **keywords)
    assert len(results) == len(records)
    for result, record in zip(results, records):
        assert_same_run(result, record, fields=ALL_FIELDS)


def test_maxcalls_cuts_every_run_where_its_calls_end():
    results = deopt.run("hartman6", runs=3, maxcalls=1500, jobs=1)
    assert [(result.nfev, result.status) for result in results] == [(1500, deopt.Status.CALL_LIMIT)] * 3


def test_run_goes_on_with_the_threads_the_system_starts():
    # In a process whose address space leaves room for a few thread stacks
    # only; Python's own threads show that the limit holds.
    script = """
import resource, threading
import deopt
expected = [(r.fun, r.nfev) for r in deopt.run("branin", runs=64, jobs=1, maxiter=30)]
size = int(open("/proc/self/statm").read().split()[0]) * resource.getpagesize()
resource.setrlimit(resource.RLIMIT_AS, (size + 48 * 2**20, resource.RLIM_INFINITY))
release = threading.Event()
started = []
try:
    for _ in range(64):
        thread = threading.Thread(target=release.wait)
        thread.start()
        started.append(thread)
except RuntimeError:
    print("the system refuses threads")
release.set()
for thread in started:
    thread.join()
print([(r.fun, r.nfev) for r in deopt.run("branin", runs=64, jobs=64, maxiter=30)] == expected)
"""
    output = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True, text=True).stdout
    assert output == "the system refuses threads\nTrue\n"


def test_problems_list_the_table():
    problems = deopt.problems()
    assert [p["name"] for p in problems][:3] == ["styblinski-tang", "cosine2", "branin"]
    assert len(problems) == 14
    styblinski_tang = problems[0]
    assert styblinski_tang["dimension"] == "any n >= 1" and styblinski_tang["default_dimension"] == 7
    assert styblinski_tang["lower"].tolist() == [-5.0] * 7 and styblinski_tang["upper"].tolist() == [5.0] * 7
    assert styblinski_tang["minimum"] == 7 * -39.166165703771412
    for problem in problems:
        assert len(problem["minimiser"]) == problem["default_dimension"]
        # Every listed minimum is reached by the runs' own measure.
        best = min(result.fun for result in deopt.run(problem["name"], runs=2))
        assert best >= problem["minimum"] - 1e-6 * (1 + abs(problem["minimum"]))


def test_other_threads_run_meanwhile():
    ticks = []
    started = threading.Event()

    def tick():
        started.wait()
        for _ in range(20):
            time.sleep(0.001)
            ticks.append(time.monotonic())

    ticker = threading.Thread(target=tick)
    ticker.start()
    started.set()
    # Most of a second of work on one worker thread.
    deopt.run("rastrigin", dim=10, runs=40, jobs=1)
    returned = time.monotonic()
    ticker.join()
    assert len(ticks) == 20 and ticks[-1] < returned


def interrupt_soon():
    timer = threading.Timer(SIGNAL_DELAY, _thread.interrupt_main)
    timer.start()
    return timer


def test_ctrl_c_cancels_run_promptly():
    timer = interrupt_soon()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        deopt.run(**ENDLESS, jobs=2)
    timer.join()
    assert time.monotonic() - start < SIGNAL_DELAY + PROMPT
    # Nothing of the abandoned runs lingers.
    assert deopt.run("styblinski-tang", runs=3, jobs=2, reference=True)[0].fun == REFERENCE[0]["fun"]


def test_ctrl_c_stops_minimize():
    timer = interrupt_soon()
    with pytest.raises(KeyboardInterrupt):
        deopt.minimize(lambda x: float((x * x).sum()), [(-1, 1)] * 40, maxiter=10**9, spread=1e-300)
    timer.join()
