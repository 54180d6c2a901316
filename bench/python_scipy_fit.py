#!/usr/bin/env python3
"""A kinetics fit in three units, deopt.minimize against SciPy's
differential_evolution: best values and evaluations, seed by seed.

    PYTHONPATH=build/python /usr/bin/python3 bench/python_scipy_fit.py [--seeds 10]

The fit is bench/polish_cost.cpp's: the least squares of two exponential
decays y = a e^(-k t) + b e^(-m t) to twenty points, whose two rates trade off
along a narrow valley; its value is multiplied by 1e-4, 1 and 1e4. deopt runs
with the L-BFGS-B polish and the relative stops (each setting below), and at
its absolute stops with either polish; SciPy at
its defaults (popsize 15, tol 0.01, its L-BFGS-B polish), seeded with the same
seeds. Both call the same Python function, so the evaluations compare.
"""

import argparse
import math
import statistics

import numpy

import deopt

SCALES = (1e-4, 1.0, 1e4)
BOUNDS = [(0.0, 5.0)] * 4
T = numpy.array([0.5 * i for i in range(20)])
Y = numpy.array([2.0 * math.exp(-1.3 * t) + 0.7 * math.exp(-0.2 * t) + 0.002 * math.sin(7.0 * i)
                 for i, t in enumerate(T)])

# deopt's relative stop: an absolute part too small to matter at any of the
# scales, the relative spread R, the polish's gradient below 1e-6 |f|, and
# L-BFGS-B's factr off (its reduction is relative to max(|f|, 1), absolute below 1).
RELATIVE = dict(polish="lbfgsb", spread=1e-300, lbfgsb_pgtol=0.0, lbfgsb_factr=0.0, polish_tol_relative=1e-6)


def fit(p, scale):
    r = p[0] * numpy.exp(-p[1] * T) + p[2] * numpy.exp(-p[3] * T) - Y
    return scale * float(r @ r)


def deopt_run(seed, scale, spread_relative):
    result = deopt.minimize(fit, BOUNDS, args=(scale,), seed=seed, spread_relative=spread_relative, **RELATIVE)
    return result.fun / scale, result.nfev, result.nit, result.polish_moves


# The absolute stops with each polish: the reference's Armijo polish (no
# budget of its own) and the defaults' L-BFGS-B.
ABSOLUTE = {"armijo": deopt.REFERENCE, "lbfgsb": {}}


def deopt_default_run(seed, scale, polish):
    result = deopt.minimize(fit, BOUNDS, args=(scale,), seed=seed, **ABSOLUTE[polish])
    return result.fun / scale, result.nfev, result.nit, result.polish_moves


def scipy_run(seed, scale):
    from scipy.optimize import differential_evolution
    result = differential_evolution(fit, BOUNDS, args=(scale,), seed=seed)
    return result.fun / scale, result.nfev, result.nit, 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seeds", type=int, default=10, help="seeds 1 .. SEEDS of each run")
    parser.add_argument("--spread-relative", type=float, nargs="+", default=[1e-2, 1e-4, 1e-6],
                        help="the relative spreads deopt runs with")
    arguments = parser.parse_args()
    seeds = range(1, arguments.seeds + 1)
    runs = {}
    for scale in SCALES:
        for r in arguments.spread_relative:
            runs[f"deopt R={r:g}", scale] = [deopt_run(seed, scale, r) for seed in seeds]
        # The absolute stops (spread 1e-4, polish tolerance 1e-3, pgtol 1e-5), for comparison.
        for polish in ABSOLUTE:
            runs[f"deopt {polish}, absolute", scale] = [deopt_default_run(seed, scale, polish) for seed in seeds]
        runs["scipy", scale] = [scipy_run(seed, scale) for seed in seeds]
    best = min(value for results in runs.values() for value, *_ in results)
    print(f"best value found, in units of scale 1: {best!r}; {len(seeds)} seeds each")
    print("| method | scale | mean best value / scale | worst | within 1 % | mean evaluations | "
          "mean generations | same generations and value at every scale |")
    print("|---|---|---|---|---|---|---|---|")
    for (method, scale), results in runs.items():
        values = [value for value, *_ in results]
        within = sum(value <= best * 1.01 for value in values)
        # Seed by seed, the same generations and the same value to nine
        # digits at every scale. (The polish's moves and evaluations may
        # differ: in the fit's narrow valley L-BFGS-B's iterates part with
        # the rounding of the scaled values.)
        same = all(r[2] == u[2] and abs(r[0] - u[0]) <= 1e-9 * u[0]
                   for s in SCALES for r, u in zip(runs[method, s], runs[method, SCALES[0]]))
        print(f"| {method} | {scale:g} | {statistics.mean(values):.7g} | {max(values):.7g} | {within}/{len(values)} | "
              f"{statistics.mean(n for _, n, _, _ in results):,.0f} | "
              f"{statistics.mean(g for _, _, g, _ in results):.1f} | {'yes' if same else 'no'} |")


if __name__ == "__main__":
    main()
