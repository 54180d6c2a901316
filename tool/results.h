#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "experiment.h"
#include "targets.h"

namespace deopt::tool {

// The formats of results. A writer takes run records in seed order and writes
// them to the stream it was given; the runs know nothing of formats.
enum class Format { text, csv, json };

// Figures over the runs of one experiment. Of no run, only `runs` and the
// targets (none reached) mean anything: json gives the others as null.
struct Summary {
    int runs = 0;
    double evaluationsMean = 0.0;
    double evaluationsSd = 0.0;  // sample standard deviation; 0 for a single run
    double successRate = 0.0;    // share of runs that reached the known minimum, 0 .. 1
    double bestValue = 0.0;      // lowest best value of all runs
    double meanGap = 0.0;        // mean of (best value - known minimum)
    std::vector<TargetFigures> targets;  // of each target of targets.h, from the runs' hitting times
};

// The figures of runs on a problem of known minimum `knownMinimum`, judged by
// the success tolerance `tolerance`.
Summary summarize(const std::vector<RunRecord>& records, double knownMinimum, double tolerance);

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
    // Writes the header, for runs of `problems` (their settings).
    TraceWriter(std::ostream& out, const std::vector<ExperimentSettings>& problems);
    // The record of a run of `settings` (with its defaults resolved).
    void add(const ExperimentSettings& settings, const RunRecord& record);

private:
    std::ostream& out;
    Columns method;  // the method's settings the rows name
};

// The history: a CSV row per improvement of a run's best value, with the
// evaluation that made it (1 = the run's first), each naming its problem and
// settings in the columns of the records, so that a suite's runs share one file.
class HistoryWriter {
public:
    // Writes the header, for runs of `problems` (their settings).
    HistoryWriter(std::ostream& out, const std::vector<ExperimentSettings>& problems);
    // The record, with its history, of a run of `settings` (with its defaults resolved).
    void add(const ExperimentSettings& settings, const RunRecord& record);

private:
    std::ostream& out;
    Columns method;  // the method's settings the rows name
};

// A problem's part of the suite.
struct SuiteRow {
    std::string problem;
    int dimension = 0;
    ExperimentSettings settings;  // with its defaults resolved
    std::vector<RunRecord> records;  // each run's figures, in seed order
    Summary summary;
    double seconds = 0.0;  // wall time of the problem's runs
};

// Writes the suite: the table's rows as they come (text), each run's record
// as its problem is done (csv), or one document at the end (json).
class SuiteWriter {
public:
    virtual ~SuiteWriter() = default;
    virtual void add(const SuiteRow& row) = 0;
    virtual void finish() = 0;
};

// `problems` are the settings of the suite's problems, with their defaults
// resolved, in the order of the rows to come.
std::unique_ptr<SuiteWriter> makeSuiteWriter(Format format, const std::vector<ExperimentSettings>& problems,
                                             std::ostream& out);

// The settings a suite's problems share, in words, for its table: "NP 10 per
// variable, F 0.8, CR 0.9, generation limit 1000, ...". A setting in which
// the problems differ is "mixed".
std::string suiteSettingsLine(const std::vector<ExperimentSettings>& problems);

}  // namespace deopt::tool
