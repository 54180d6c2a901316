#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "experiment.h"

namespace deopt {

// The formats of results. A writer takes run records in seed order and writes
// them to the stream it was given; the runs know nothing of formats.
enum class Format { text, csv, json };

// Figures over the runs of one experiment.
struct Summary {
    int runs = 0;
    double evaluationsMean = 0.0;
    double evaluationsSd = 0.0;  // sample standard deviation; 0 for a single run
    double successRate = 0.0;    // share of runs that reached the known minimum, 0 .. 1
    double bestValue = 0.0;      // lowest best value of all runs
    double meanGap = 0.0;        // mean of (best value - known minimum)
};

Summary summarize(const std::vector<RunRecord>& records, double knownMinimum);

// Takes the records of one experiment and writes them in its format.
class RunWriter {
public:
    virtual ~RunWriter() = default;
    virtual void add(const RunRecord& record) = 0;  // in seed order
    virtual void finish() = 0;                      // after the last record
};

// text: each run's progress lines as it comes, then the report;
// csv: a header, then a row per run; json: one document at the end.
// `settings` must have its defaults resolved; `out` must outlive the writer.
std::unique_ptr<RunWriter> makeRunWriter(Format format, const ExperimentSettings& settings, std::ostream& out);

// The trace: a CSV row per generation of every run and one for its polish,
// each naming its problem and settings, so that the runs of several
// experiments (a suite's) share one file.
class TraceWriter {
public:
    explicit TraceWriter(std::ostream& out);  // writes the header
    // The record of a run of `settings` (with its defaults resolved).
    void add(const ExperimentSettings& settings, const RunRecord& record);

private:
    std::ostream& out;
};

// A problem's line of the suite table.
struct SuiteRow {
    std::string problem;
    int dimension = 0;
    ExperimentSettings settings;  // with its defaults resolved
    Summary summary;
    double seconds = 0.0;  // wall time of the problem's runs
};

// Writes the suite's rows as they come (text and csv), or as one document at
// the end (json).
class SuiteWriter {
public:
    virtual ~SuiteWriter() = default;
    virtual void add(const SuiteRow& row) = 0;
    virtual void finish() = 0;
};

std::unique_ptr<SuiteWriter> makeSuiteWriter(Format format, std::ostream& out);

}  // namespace deopt
