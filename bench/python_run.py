#!/usr/bin/env python3
"""deopt.run of the reference experiment against the program making the same
runs (deopt --jobs J --format csv), on one worker thread and on two.

    PYTHONPATH=build-py/python /usr/bin/python3 bench/python_run.py build-py/deopt
    PYTHONPATH=build-py/python /usr/bin/python3 bench/python_run.py build-py/deopt --runs 300

With more runs than the reference experiment's 30 (seeds 1 .. R), the fixed
costs weigh less and the speed-up from a second thread shows more clearly.

The program's time is its whole process, start to end; the module's is the
call alone. The machine's speed drifts, so the two alternate in rounds, the
ratio is taken within each round and the median is shown.
"""

import argparse
import statistics
import subprocess
import time

import deopt


def seconds(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program", help="the deopt program")
    parser.add_argument("--rounds", type=int, default=21)
    parser.add_argument("--runs", type=int, default=30, help="seeds 1 .. RUNS")
    arguments = parser.parse_args()

    deopt.run("styblinski-tang", runs=2, reference=True)  # the result class imported, the code paged in
    print(f"reference experiment ({arguments.runs} runs, styblinski-tang, 7 variables); "
          f"median of {arguments.rounds} rounds")
    timings = {}
    for jobs in (1, 2):
        program, module = [], []
        for _ in range(arguments.rounds):
            program.append(seconds(lambda: subprocess.run(
                [arguments.program, "--runs", str(arguments.runs), "--jobs", str(jobs), "--format", "csv"], check=True,
                stdout=subprocess.DEVNULL)))
            module.append(seconds(lambda: deopt.run("styblinski-tang", runs=arguments.runs, jobs=jobs,
                                                    reference=True)))
        ratios = [m / p for m, p in zip(module, program)]
        timings[jobs] = (statistics.median(program), statistics.median(module))
        print(f"  jobs {jobs}: program {timings[jobs][0] * 1e3:7.1f} ms, deopt.run {timings[jobs][1] * 1e3:7.1f} ms, "
              f"deopt.run / program {statistics.median(ratios):.3f}")
    print(f"  speed-up from 1 to 2 jobs: program {timings[1][0] / timings[2][0]:.2f}x, "
          f"deopt.run {timings[1][1] / timings[2][1]:.2f}x")


if __name__ == "__main__":
    main()
