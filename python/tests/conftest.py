"""What the tests of the Python module share: the program's per-run records,
pinned or made afresh, and their comparison with results."""

import csv
import math
import os
import pathlib
import subprocess

import pytest

DATA = pathlib.Path(__file__).parent / "data"


def read_records(lines):
    """The per-run rows of the program's csv: seed, best value, point,
    evaluations, generations, the polish's moves and why the evolution
    stopped (where the file has them), and whether the run reached the known
    minimum, as exact numbers under the names of deopt.run's results."""
    rows = []
    for row in csv.DictReader(lines):
        point = [float(row[key]) for key in row if key.startswith("x") and key[1:].isdigit()]
        record = {
            "seed": int(row["seed"]),
            "fun": float(row["best_value"]),
            "x": point,
            "nfev": int(row["evaluations"]),
            "nit": int(row["generations"]),
            "reached_minimum": row["success"] == "true",
        }
        if "stop" in row:
            record.update(polish_moves=int(row["moves"]), stop=row["stop"])
        rows.append(record)
    return rows


def pinned_records(name):
    with open(DATA / name, newline="") as file:
        return read_records(file)


@pytest.fixture
def program_records():
    """The program's records for the arguments given; skipped where the
    program is not at hand (DEOPT_PROGRAM names it)."""
    program = os.environ.get("DEOPT_PROGRAM")
    if not program:
        pytest.skip("DEOPT_PROGRAM does not name the deopt program")

    def records(*arguments):
        output = subprocess.run([program, "--format", "csv", *arguments], check=True,
                                capture_output=True, text=True).stdout
        return read_records(output.splitlines())

    return records


def assert_same_run(result, record, fields=("fun", "nfev", "nit")):
    """A result equals the program's record bit for bit (%.17g round-trips);
    "stop" compares the result's status with the record's stop word."""
    seen = {name: result.status.name.lower() if name == "stop" else result[name] for name in fields}
    assert seen == {name: record[name] for name in fields}, f"seed {record['seed']}"
    assert result.x.tolist() == record["x"], f"seed {record['seed']}"


def styblinski_tang(x):
    # Operation for operation as the program's: math.pow is C's pow. At the
    # top of a module, so that a pool's processes take it by pickle.
    total = 0.0
    for xi in x.tolist():
        total += 0.5 * ((math.pow(xi, 4.0) - (xi * xi) * 16) + xi * 5)
    return total
