#!/usr/bin/env python3
"""Success, targets, evaluations and the polish's evaluations of runs of the
program, from their csv records and trace, for docs/polish.md's comparisons.

    build/deopt bbob --reference --budget 10000 --restarts -1 --dimensions 2,5,10 --instances 1-15 \\
        --format csv --trace armijo.trace.csv > armijo.csv
    bench/polish_defaults.py armijo [lbfgsb ...]

Each NAME stands for NAME.csv (the records of `deopt bbob` or `deopt --suite`)
and NAME.trace.csv (their --trace; without it, no polish column). Rows are per
dimension for bbob's records and per problem for the suite's. A run's polish
evaluations are those made after each of its evolutions ended: from the last
generation to the polish's row, and, with restarts, from one evolution's last
generation to the next one's first, less its sample and first generation
(2 NP; so not with --ipop, whose NP grows).
"""

import csv
import os
import sys
from collections import OrderedDict, defaultdict


def group_of(row):
    if row["problem"].startswith("bbob-"):
        return f"{row['dimension']}-D"
    return f"{row['problem']} {row['dimension']}"


def polish_evaluations(trace):
    spent = defaultdict(int)
    last = {}
    with open(trace, newline="") as rows:
        for row in csv.DictReader(rows):
            run = (row["problem"], row["dimension"], row["seed"])
            evaluations = int(row["evaluations"])
            if row["stage"] == "polish":
                spent[group_of(row)] += evaluations - last.get(run, evaluations)
            elif row["generation"] == "1" and run in last:
                spent[group_of(row)] += evaluations - 2 * int(row["np"]) - last[run]
            last[run] = evaluations
    return spent


def summary(name):
    groups = OrderedDict()
    with open(name + ".csv", newline="") as rows:
        for row in csv.DictReader(rows):
            g = groups.setdefault(group_of(row), [0, 0, 0, 0])
            g[0] += 1
            g[1] += row["success"] == "true"
            g[2] += sum(time != "-" for time in row["hitting_times"].split())
            g[3] += int(row["evaluations"])
    trace = name + ".trace.csv"
    polish = polish_evaluations(trace) if os.path.exists(trace) else None
    for group, (runs, successes, targets, evaluations) in groups.items():
        spent = "" if polish is None else f" | {polish[group]:,} ({100 * polish[group] / evaluations:.1f} %)"
        print(f"| {name} | {group} | {runs} | {successes} ({100 * successes / runs:.1f} %) | "
              f"{targets / (52 * runs):.3f} | {evaluations:,}{spent} |")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    print("| records | group | runs | success | targets | evaluations | polish evaluations |")
    print("|---|---|---|---|---|---|---|")
    for name in sys.argv[1:]:
        summary(name)


if __name__ == "__main__":
    main()
