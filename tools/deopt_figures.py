"""What tools/plot-trace and tools/plot-ecdf share: reading deopt's csv files,
naming configurations by their settings, and writing a figure in the format its
file name asks for, whole or not at all.

The scripts import this module from their own directory.
"""
import csv
import math
import operator
import os
import sys
import tempfile

import matplotlib
import numpy as np

matplotlib.use("Agg")  # renders to files; no display needed
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

# Figures for papers: a PDF embeds its fonts as TrueType (Type 42), which
# publishers' checks accept, rather than as Type 3; an SVG keeps its text as
# text, to edit and search, rather than as paths.
matplotlib.rcParams["pdf.fonttype"] = 42
matplotlib.rcParams["svg.fonttype"] = "none"

# deopt's population size when none is given: 10 members per variable.
DEFAULT_MEMBERS_PER_VARIABLE = 10
DEFAULT_NP = "10 per variable"

# The formats matplotlib writes that a reader can open anywhere; the extension decides.
OUTPUT_FORMATS = {".png": "png", ".pdf": "pdf", ".svg": "svg"}
RASTER_DPI = 120
NEW_FILE_MODE = 0o666  # as open() creates a file, before the umask
# Beyond ten lines: perceptually uniform, and readable in grey.
MANY_LINES_COLOURMAP = "viridis"


class InputError(Exception):
    """An input that cannot be plotted; the message names the file and the line."""


class UsageError(Exception):
    """A command line that asks for something the tool does not do."""


def output_format(path):
    """The matplotlib format of an output file, from its extension."""
    extension = os.path.splitext(path)[1].lower()
    if extension not in OUTPUT_FORMATS:
        accepted = ", ".join(OUTPUT_FORMATS)
        raise UsageError(f"{path}: unknown output format {extension or '(no extension)'!r}; "
                         f"the file name must end in one of {accepted}")
    return OUTPUT_FORMATS[extension]


def save(figure, path, file_format):
    """Writes the figure to a temporary file beside path, then renames it, so a
    failure leaves no half-written figure behind."""
    folder = os.path.dirname(path) or "."
    handle, temporary = tempfile.mkstemp(dir=folder, prefix=".", suffix=os.path.splitext(path)[1])
    try:
        with os.fdopen(handle, "wb") as out:
            figure.savefig(out, dpi=RASTER_DPI, format=file_format)
        # mkstemp makes the file private; a figure gets what the umask gives a new file.
        umask = os.umask(0)
        os.umask(umask)
        os.chmod(temporary, NEW_FILE_MODE & ~umask)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    finally:
        plt.close(figure)


def read_table(path, required):
    """(header, line numbers, rows as lists of fields) of a csv file with at least
    the required columns, every row as long as the header."""
    try:
        with open(path, newline="") as source:
            reader = csv.reader(source)
            header = next(reader, None)
            missing = [column for column in required if column not in (header or [])]
            if missing:
                raise InputError(f"{path}: missing column{'s' * (len(missing) > 1)} {', '.join(missing)} "
                                 f"(the header must name {', '.join(required)})")
            rows = list(reader)
            # A row per line unless a quoted field holds a line break; then count again.
            lines = range(2, len(rows) + 2)
            if reader.line_num != len(rows) + 1:
                source.seek(0)
                reader = csv.reader(source)
                lines = [reader.line_num for _ in reader][1:]
    except OSError as error:
        raise InputError(f"cannot read {path}: {error.strerror}")
    except (UnicodeDecodeError, csv.Error) as error:
        raise InputError(f"{path}: not a CSV text file ({error})")
    if not rows:
        raise InputError(f"{path}: no rows below the header")
    short = next((line for line, fields in zip(lines, rows) if len(fields) != len(header)), None)
    if short is not None:
        raise InputError(f"{path}, line {short}: {len(rows[lines.index(short)])} fields "
                         f"where the header names {len(header)}")
    return header, lines, rows


def read_rows(path, required):
    """(header, [(line number, {column: text}), ...]), as read_table reads them."""
    header, lines, rows = read_table(path, required)
    return header, [(line, dict(zip(header, fields))) for line, fields in zip(lines, rows)]


def column_of(path, table, column, parse):
    """A column of read_table's rows as an array, parsed by parse_int or
    parse_number: at once for the many rows of a history, and row by row (which
    names the first bad one) only when that fails."""
    header, lines, rows = table
    index = header.index(column)
    texts = [fields[index] for fields in rows]
    try:
        values = np.array(texts, dtype=np.int64 if parse is parse_int else float)
        if np.isfinite(values).all():
            return values
    except (ValueError, OverflowError):
        pass
    return np.array([parse(path, line, column, text) for line, text in zip(lines, texts)])


def split_runs(table, key_columns):
    """Groups read_table's rows into runs, a run being the rows that agree on the
    key columns: (each run's key columns' texts, the row numbers with each run's
    rows together and in file order, where each run's rows start and end there)."""
    header, _, rows = table
    indices = [header.index(column) for column in key_columns]
    # itemgetter of one index gives the field itself, not a tuple of one.
    key_of = operator.itemgetter(*indices) if len(indices) > 1 else lambda fields: (fields[indices[0]],)
    numbers = {}  # a run's key: its number, in order of first appearance
    run = np.array([numbers.setdefault(key_of(fields), len(numbers)) for fields in rows])
    order = np.argsort(run, kind="stable")
    lengths = np.bincount(run)
    ends = np.cumsum(lengths)
    return list(numbers), order, ends - lengths, ends


def first_line(lines, rows_at_fault):
    """Of the rows at fault (a mask over rows in some order), the one that comes
    first in the file, and its line."""
    faulty = np.flatnonzero(rows_at_fault)
    row = faulty[np.argmin(np.asarray(lines)[faulty])]
    return row, np.asarray(lines)[row]


def parse_int(path, line, column, text):
    try:
        return int(text)
    except ValueError:
        raise InputError(f"{path}, line {line}: {column} {text!r} is not an integer")


def parse_number(path, line, column, text):
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise InputError(f"{path}, line {line}: {column} {text!r} is not a finite number")
    return value


def settings_columns(configurations):
    """(columns whose values differ between the configurations, columns they
    all share one value of), each in order of appearance."""
    maps = [dict(configuration) for configuration in configurations]
    columns = dict.fromkeys(column for configuration in configurations for column, _ in configuration)
    differing = [column for column in columns if len({values.get(column) for values in maps}) > 1]
    return differing, [column for column in columns if column not in differing]


def distinguishing_labels(configurations):
    """A label per configuration naming the settings in which the configurations
    differ ("np=40, f=0.5"); empty when there are none."""
    differing, _ = settings_columns(configurations)
    return [", ".join(f"{column}={values[column]}" for column in differing if column in values)
            for values in map(dict, configurations)]


def shared_settings(configurations):
    """"np=40, f=0.8, ..." of the settings that all configurations have alike."""
    _, shared = settings_columns(configurations)
    values = dict(configurations[0]) if configurations else {}
    return ", ".join(f"{column}={values[column]}" for column in shared)


def counted(number, noun):
    """"1 problem", "3 problems"."""
    return f"{number} {noun}{'s' * (number != 1)}"


def with_default_np(configurations):
    """The one configuration of a file that ran deopt's default population, or
    None. configurations is {configuration: [each run's dimension, ...]} of
    one file: when they differ in np alone (or not at all) and every run's np
    is 10 per variable, the user gave no np, or one equal to the default, and
    the file is one configuration with np "10 per variable"."""
    differing, _ = settings_columns(list(configurations))
    if not set(differing) <= {"np"}:
        return None
    for configuration, dimensions in configurations.items():
        np_text = dict(configuration).get("np")
        if any(np_text != str(DEFAULT_MEMBERS_PER_VARIABLE * dimension) for dimension in dimensions):
            return None
    first = next(iter(configurations))
    return tuple((column, DEFAULT_NP if column == "np" else value) for column, value in first)


def spread_apart(positions, gap, low, high):
    """The positions moved as little as the order allows so that neighbours
    stand gap apart, within [low, high] where there is room: where the labels at
    the ends of lines go, so that they do not overlap."""
    order = np.argsort(positions, kind="stable")
    placed = np.asarray(positions, dtype=float)[order]
    for index in range(1, len(placed)):
        placed[index] = max(placed[index], placed[index - 1] + gap)
    overshoot = placed[-1] - high if len(placed) else 0
    if overshoot > 0:
        placed[-1] -= overshoot
        for index in range(len(placed) - 2, -1, -1):
            placed[index] = min(placed[index], placed[index + 1] - gap)
        placed = np.maximum(placed, low)
    result = np.empty_like(placed)
    result[order] = placed
    return result


def fail(tool, error):
    """The one line a tool prints for input or usage it refuses; its exit status."""
    print(f"{tool}: {error}", file=sys.stderr)
    return 2


def colours(count):
    """Colours for count lines: ten distinct ones while they suffice, then a
    colormap, where neighbours in the order (seeds, settings) look alike."""
    if count <= 10:
        return [plt.get_cmap("tab10")(index) for index in range(count)]
    return [plt.get_cmap(MANY_LINES_COLOURMAP)(index / (count - 1)) for index in range(count)]
