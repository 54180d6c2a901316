#!/usr/bin/env python3
"""What deopt.minimize costs per evaluation beyond the objective's own body,
and its evaluation rate against SciPy's differential_evolution on the same
pure-Python function and the same number of evaluations.

    PYTHONPATH=build-py/python /usr/bin/python3 bench/python_minimize.py

The module comes from PYTHONPATH (a build with -DDEOPT_PYTHON=ON) or from an
installed package; SciPy (python3-scipy) only for the comparison. The machine's
speed drifts, so the measures alternate in rounds and the medians are shown.
"""

import argparse
import statistics
import time

import numpy

import deopt

DIMENSION = 5
POPULATION = 100
GENERATIONS = 400  # at most 40,000 evaluations a run; tol is tiny, so the span must reach 0 to stop early
RUNS = 5           # runs of each method in a round, each from its own seed


def first_coordinate(x):
    return x[0]


# Minimised at 1, not 0: values near 0 would sink into subnormal numbers,
# whose arithmetic is many times slower, as the population converges.
def sum_of_squares(x):
    total = 0.0
    for xi in x.tolist():
        total += (xi - 1.0) * (xi - 1.0)
    return total


def numpy_sum_of_squares(x):
    return float(((x - 1.0) ** 2).sum())


OBJECTIVES = {"x[0]": first_coordinate,
              "sum of (xi - 1)^2 over x.tolist()": sum_of_squares,
              "float(((x - 1.0) ** 2).sum())": numpy_sum_of_squares}


def seconds(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def body_per_call(func, calls):
    """The objective called from a Python loop, each time on a fresh copy of a
    point of the box, less the same loop making the copies alone."""
    point = numpy.random.default_rng(1).uniform(-5, 5, DIMENSION)

    def called():
        for _ in range(calls):
            func(point.copy())

    def copied():
        for _ in range(calls):
            point.copy()

    return (seconds(called)[0] - seconds(copied)[0]) / calls


def deopt_per_evaluation(func):
    def runs():
        return [deopt.minimize(func, [(-5.0, 5.0)] * DIMENSION, seed=seed, np=POPULATION,
                               maxiter=GENERATIONS, spread=1e-300, polish="none") for seed in range(1, RUNS + 1)]
    elapsed, results = seconds(runs)
    evaluations = sum(result.nfev for result in results)
    return elapsed / evaluations, evaluations


def scipy_per_evaluation(func, evaluations):
    from scipy.optimize import differential_evolution
    # popsize is per variable in SciPy: the same population, and as many
    # generations as make about the same number of evaluations.
    generations = evaluations // (RUNS * POPULATION) - 1

    def runs():
        return [differential_evolution(func, [(-5.0, 5.0)] * DIMENSION, popsize=POPULATION // DIMENSION,
                                       maxiter=generations, tol=0, atol=0, polish=False, seed=seed,
                                       init="random") for seed in range(1, RUNS + 1)]
    elapsed, results = seconds(runs)
    return elapsed / sum(result.nfev for result in results)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--no-scipy", action="store_true", help="leave out the comparison with SciPy")
    arguments = parser.parse_args()

    print(f"deopt {deopt.__version__}, numpy {numpy.__version__}; {DIMENSION} variables, "
          f"{POPULATION} members, at most {GENERATIONS} generations, no polish; "
          f"{RUNS} runs a round, median of {arguments.rounds} rounds")
    deopt.OptimizeResult  # SciPy's class, when there, is imported before anything is timed
    for name, func in OBJECTIVES.items():
        rows = []
        for _ in range(arguments.rounds):
            per_evaluation, evaluations = deopt_per_evaluation(func)
            body = body_per_call(func, evaluations // RUNS)
            row = {"deopt": per_evaluation, "body": body, "beyond": per_evaluation - body}
            if not arguments.no_scipy:
                scipy_cost = scipy_per_evaluation(func, evaluations)
                row["scipy"] = scipy_cost
                row["ratio"] = scipy_cost / per_evaluation
            rows.append(row)
        median = {key: statistics.median(row[key] for row in rows) for key in rows[0]}
        print(f"objective {name}: {evaluations // RUNS} evaluations a run")
        print(f"  deopt.minimize     {median['deopt'] * 1e6:8.3f} us per evaluation")
        print(f"  the body alone     {median['body'] * 1e6:8.3f} us per call (Python loop on fresh arrays)")
        print(f"  beyond the body    {median['beyond'] * 1e6:8.3f} us per evaluation")
        if "scipy" in median:
            print(f"  SciPy DE           {median['scipy'] * 1e6:8.3f} us per evaluation: "
                  f"deopt {median['ratio']:.1f}x its rate")


if __name__ == "__main__":
    main()
