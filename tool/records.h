#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "experiment.h"

namespace deopt::tool {

// The per-run csv records: a header naming the problem's settings, the run's
// figures (recordFigures) with the point as coordinates x1 .. xn, and the
// method's settings; then a row per run. The csv writer writes them and `deopt merge` reads them.
//
// A suite's records hold every problem in one file: the header starts with the
// column `suite` (each row's problem's number in the table), and has the
// coordinates of the widest problem; a row of fewer variables leaves the rest
// empty. Its figures end with `hitting_times`: the evaluation that first
// reached each target of targets.h, space-separated, "-" for none.

// The header line (without its newline) of records of up to `width`
// variables and the method's settings `method` (methodColumns of the runs'
// settings); a suite's when `suite`.
std::string recordHeader(int width, bool suite = false, const Columns& method = methodColumns({}));
// A record's row (without its newline) under that header, for a run of `settings`.
std::string recordRow(const ExperimentSettings& settings, const RunRecord& record, int width, bool suite = false,
                      const Columns& method = methodColumns({}));

// Records read back with the settings they were made with, from `in`. What
// deopt writes is read, and nothing else: every line ends with a newline, each
// field holds the very text deopt writes of its value, the settings pass
// ExperimentSettings::validate as on the command line, and the figures agree
// (success with the best value, the tolerance and the known minimum; a point
// only after a value was met; each hitting time with the best value, targets
// reached in order; a suite's problem at its own dimension). A file of the
// header alone, which a run stopped before its first run finished leaves,
// holds no record. Throws std::invalid_argument naming `name`,
// the line and what is wrong, on one line, with other bytes than printable
// ASCII shown as \xHH and a long field cut.
struct CsvRecords {
    ExperimentSettings settings;  // the first row's, its seed range that row's seed alone; no row: the defaults
    std::vector<RunRecord> records;
    bool suite = false;  // a suite's records, whose problems differ
    // The settings of each problem, in the order of their first rows, and the
    // index among them of each record's. One problem for an experiment's records.
    std::vector<ExperimentSettings> problems;
    std::vector<size_t> problemOf;
};
CsvRecords readCsvRecords(std::istream& in, const std::string& name);
// The same from the file at `path`.
CsvRecords readCsvRecords(const std::string& path);

}  // namespace deopt::tool
