#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "experiment.h"

namespace deopt {

// The per-run csv records: a header naming the problem's settings, the run's
// figures around the point's coordinates x1 .. xn, and the method's settings;
// then a row per run. The csv writer writes them and `deopt merge` reads them.

// The word a record gives a stop reason: "converged", "generation_limit", ...
const char* tokenOf(StopReason stop);
// The stop reason of a word, or nothing for a word that is none.
std::optional<StopReason> stopNamed(const std::string& token);
// Every word, comma-separated, for messages.
std::string stopTokens();

// The header line (without its newline) of records of `dimension` variables.
std::string recordHeader(int dimension);

// Records read back with the settings they were made with, from `in`. Throws
// std::invalid_argument naming `name` and the line of what is malformed.
struct CsvRecords {
    ExperimentSettings settings;  // runs and firstSeed are not part of a row
    std::vector<RunRecord> records;
};
CsvRecords readCsvRecords(std::istream& in, const std::string& name);
// The same from the file at `path`.
CsvRecords readCsvRecords(const std::string& path);

}  // namespace deopt
